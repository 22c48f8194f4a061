#pragma once

#include "calibration/batchrecord.h"

#include <QDate>
#include <QString>

// A chamber-load at a glance as a PDF: the summary's rows with the batch number and "page x of
// y" on every page. An empty string on success, else why the file could not be written.
// creator: the program, for the PDF's properties.
QString WriteBatchSummaryPdf(const QString& path, const BatchRecord& batch, const QDate& issued,
                             const QString& creator);
