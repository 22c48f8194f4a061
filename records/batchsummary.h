#pragma once

#include "calibration/batchrecord.h"

#include <QString>
#include <QStringList>
#include <optional>

// A chamber-load at a glance: one row per sensor and quantity (a sensor with no quantity
// measured gets one row with its state), as CSV for spreadsheets; the PDF is in
// batchsummarypdf.h.
QString BatchSummaryCsvHeader();
QStringList BatchSummaryCsvLines(const BatchRecord& batch);
// Writes header and rows; an empty string on success, else why not.
QString WriteBatchSummaryCsv(const QString& path, const BatchRecord& batch);

// An expanded uncertainty as both forms of the summary give it, three decimals; empty if none.
QString BatchSummaryUncertainty(const std::optional<UncertaintyBudget>& budget);
