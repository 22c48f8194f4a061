#pragma once

#include "calibration/batchrecord.h"

#include <QString>

// A sensor's certificate number: its batch's number and its place in the load, 1-based, two
// digits ("20261218-03-07"). The same batch and place always give the same number.
QString CertificateNumber(const QString& batchNumber, int position);

// The number the sensor at index (0-based) of the load carries: the one the run gave it, or
// else the one its place gives.
QString CertificateNumberOf(const BatchRecord& batch, int index);
