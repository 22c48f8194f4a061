/*
 * Flattens one poll into a log row, whatever its outcome.
 */
#include "sensorlink/pollrecord.h"

ReadingLogRow LogRowFor(const PolledReading& reading, const QString& port) {
    ReadingLogRow row;
    row.time = reading.time;
    row.port = port;
    row.baud = reading.baud;
    row.address = reading.address;
    // A failed poll still gets a row: its values stay unset and the status, such as "exception 2",
    // says why.
    if (reading.reading)
        row.values = ReadingLogRow::Values{reading.reading->temperature, reading.reading->humidity,
                                           reading.reading->temperatureOffset,
                                           reading.reading->humidityOffset};
    row.status = OutcomeText(reading.verdict.outcome, reading.verdict.exceptionCode);
    return row;
}
