#pragma once

#include "calibration/quantity.h"
#include "calibration/verdict.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class HistoryDatabase;

inline constexpr int kDefaultCalibrationIntervalMonths = 12;
// Drift is given only over at least this long: a run repeated the same day would turn a
// hundredth of a degree of noise into degrees per year.
inline constexpr int kShortestDriftDays = 7;

// One quantity of one sensor in one run, as the history shows it.
struct PastQuantity {
    Quantity quantity = Quantity::Temperature;
    double reference = 0.0;
    double asFound = 0.0;
    std::optional<double> asLeft;
    std::optional<Verdict> verdict;
    // (as-found − reference) now against (as-left − reference) at the run before that left it,
    // per year between the two; nullopt for the first run or one too soon after the last.
    std::optional<double> driftPerYear;
};

struct PastRun {
    QDateTime when;      // when it ended, or began where it never ended
    QString batchNumber; // empty for a sensor calibrated alone
    QString certificate; // empty for a sensor calibrated alone
    QString port;
    int address = 0;
    QList<PastQuantity> quantities;
    bool passed() const; // every quantity judged, and each a pass
};

// Every run of one sensor, known by its tag; a sensor calibrated alone without a tag is
// known by its line and address instead.
struct SensorHistory {
    QString tag;
    QString port;        // of its latest run
    int address = 0;     // of its latest run
    QList<PastRun> runs; // oldest first
    // The interval counted from the last run that passed; a sensor that never passed is due
    // from its first run: it has never been shown good.
    QDate due;
    bool overdue = false;
    std::optional<QDateTime> lastPassed;
};

// The history of every sensor, or of the one tag given, overdue sensors first, then by due
// date and tag. intervalMonths: the calibration interval; today: the day to judge it on.
// nullopt with error set when the history cannot be read.
std::optional<QList<SensorHistory>> LoadCalibrationHistory(HistoryDatabase& database,
                                                           const QString& tag, int intervalMonths,
                                                           const QDate& today,
                                                           QString* error = nullptr);

// CSV, one row per run and quantity; the header alone for an empty history.
QString CalibrationHistoryCsvHeader();
QStringList CalibrationHistoryCsvLines(const QList<SensorHistory>& history);
// A table for people, in English.
QString CalibrationHistoryTable(const QList<SensorHistory>& history, const QDate& today);
