#pragma once

#include "calibration/batchrecord.h"

#include <QDate>
#include <QString>

// One sensor's calibration certificate as a PDF, in the assistant's language: its number and
// "page x of y" on every page; the lab, the customer; the item and the method; the dates and
// the room; the reference and its traceability; as-found and as-left with their expanded
// uncertainty (k = 2) and its parts, the decision rule and the verdict; the offsets written;
// the settling with the windows used; lines to sign for who calibrated and who approved.
// index: the sensor's place in batch.sensors. Returns an empty string on success, else why
// the file could not be written. creator: the program, for the PDF's properties.
QString WriteCertificate(const QString& path, const BatchRecord& batch, int index,
                         const QDate& issued, const QString& creator);

// "20261218-03-07 T-07.pdf": the number, then the tag with anything a file system might
// refuse replaced.
QString CertificateFileName(const BatchRecord& batch, int index);
