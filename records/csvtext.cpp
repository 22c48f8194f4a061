#include "records/csvtext.h"

QString CsvField(const QString& text) {
    // A port path with a comma or a quote must not split the row.
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString IsoTimeWithOffset(const QDateTime& time) {
    if (!time.isValid())
        return {};
    // Written out by hand: Qt's ISO format gives "Z" for UTC and nothing for a time without a
    // zone, and every row must carry its offset. The time keeps its own offset (local time
    // for the log's readings).
    const int offset = time.offsetFromUtc();
    const int magnitude = offset < 0 ? -offset : offset;
    const QLatin1Char sign(offset < 0 ? '-' : '+');
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + sign +
           QStringLiteral("%1:%2")
               .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
               .arg((magnitude % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString CsvNumber(double value) {
    // A mean a hair under a value (24.01 seven times over sums to a little less than 7 x 24.01)
    // would print as -0.00: a sign where there is nothing to sign.
    const QString text = QString::number(value, 'f', 2);
    return text == QStringLiteral("-0.00") ? QStringLiteral("0.00") : text;
}

QString SignedNumber(double value) {
    const QString text = CsvNumber(value);
    return text.startsWith(u'-') ? text : u'+' + text;
}
