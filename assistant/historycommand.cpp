/*
 * Loads the calibrations from one database file into a list and prints that list as CSV or as a
 * table. A missing file leaves the list empty and counts as success, while a file that exists but
 * cannot be opened or read ends in kFailed.
 */
#include "assistant/historycommand.h"

#include "assistant/console.h"
#include "records/calibrationhistory.h"
#include "records/historydatabase.h"

#include <QDir>
#include <QFileInfo>

int RunHistory(const HistoryArguments& arguments) {
    const QString path = arguments.database.isEmpty() ? DefaultHistoryPath() : arguments.database;
    QList<SensorHistory> history;
    // An account that never calibrated has no history file: an empty history, not an error,
    // and nothing is made for it.
    if (QFileInfo::exists(path)) {
        HistoryDatabase database;
        if (!database.open(path, HistoryDatabase::Missing::Refuse)) {
            PrintError(QStringLiteral("history: %1").arg(database.errorText()));
            return ExitStatus::kFailed;
        }
        QString error;
        const auto loaded = LoadCalibrationHistory(
            database, arguments.tag, arguments.intervalMonths, QDate::currentDate(), &error);
        if (!loaded) {
            PrintError(QStringLiteral("history: cannot read %1: %2")
                           .arg(QDir::toNativeSeparators(path), error));
            return ExitStatus::kFailed;
        }
        history = *loaded;
    }
    // CSV is handled before the test for an empty history, so a script gets the header line even
    // when there are no calibrations.
    if (arguments.csv) {
        // PrintOut ends the last line.
        PrintOut((QStringList{CalibrationHistoryCsvHeader()} + CalibrationHistoryCsvLines(history))
                     .join(QLatin1Char('\n')));
        return ExitStatus::kOk;
    }
    if (history.isEmpty()) {
        PrintOut(arguments.tag.isEmpty()
                     ? QStringLiteral("No calibrations in the history (%1).")
                           .arg(QDir::toNativeSeparators(path))
                     : QStringLiteral("No calibrations of %1 in the history (%2).")
                           .arg(arguments.tag, QDir::toNativeSeparators(path)));
        return ExitStatus::kOk;
    }
    // PrintOut adds its own line end, so one the table brings is trimmed to avoid a blank line.
    PrintOut(CalibrationHistoryTable(history, QDate::currentDate()).trimmed());
    return ExitStatus::kOk;
}
