#pragma once

#include <QDateTime>
#include <QString>

// What every record of ours writes the same way, so that a spreadsheet or a script reads the
// reading log and the calibration record alike.

// A field as it goes into a row: quoted when it holds a comma, a quote or a line break, with
// its quotes doubled.
QString CsvField(const QString& text);

// ISO 8601 local time with milliseconds and the UTC offset: 2026-12-17T09:15:02.123+08:00.
// Empty for an invalid time.
QString IsoTimeWithOffset(const QDateTime& time);

// A value to two decimals with '.' whatever the locale; one that rounds to zero is 0.00, never
// -0.00.
QString CsvNumber(double value);

// CsvNumber with its sign always written: an error or a drift, "+0.00" where it rounds to
// nothing.
QString SignedNumber(double value);
