#pragma once

#include "calibration/batchrecord.h"

#include <QDate>
#include <QString>
#include <QStringList>

// A chamber-load at a glance: one row per sensor and quantity (a sensor with no quantity
// measured gets one row with its state), as CSV for spreadsheets and as a PDF with the batch
// number and "page x of y" on every page.
QString BatchSummaryCsvHeader();
QStringList BatchSummaryCsvLines(const BatchRecord& batch);
// Writes header and rows; an empty string on success, else why not.
QString WriteBatchSummaryCsv(const QString& path, const BatchRecord& batch);
QString WriteBatchSummaryPdf(const QString& path, const BatchRecord& batch, const QDate& issued,
                             const QString& creator);
