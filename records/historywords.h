#pragma once

#include "calibration/batchrecord.h"

#include <QString>
#include <optional>

// The words the history file keeps its states in: plain English, so that a person with any
// SQLite tool reads the file, and stable, so that a later program reads an earlier file.
namespace HistoryWords {

QString quantity(Quantity quantity);
std::optional<Quantity> quantity(const QString& word);
QString verdict(Verdict verdict);
std::optional<Verdict> verdict(const QString& word);
QString fate(WriteFate fate);
WriteFate fate(const QString& word);
QString outcome(RunOutcome outcome);
RunOutcome outcome(const QString& word);
QString stop(RunStop stop);
RunStop stop(const QString& word);
QString state(BatchSensorState state);
BatchSensorState state(const QString& word);
QString rule(DecisionRule rule);
DecisionRule rule(const QString& word);

} // namespace HistoryWords
