#include "calibration/calibrationrecord.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

QString Number(double v) {
    return QString::number(v, 'f', 2);
}

QString Field(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

// yyyy-MM-ddTHH:mm:ss+hh:mm, the local time with its offset from UTC.
QString Time(const QDateTime& time) {
    if (!time.isValid())
        return {};
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

void AddQuantity(QStringList& fields, const std::optional<CalibratedQuantity>& q) {
    if (!q) {
        for (int i = 0; i < 7; ++i)
            fields << QString();
        return;
    }
    fields << Number(q->reference) << Number(q->tolerance) << Number(q->asFound)
           << Number(q->asLeft) << Number(q->offsetBefore) << Number(q->offsetAfter)
           << VerdictWord(q->verdict);
}

} // namespace

bool CalibrationRecord::passed() const {
    const bool temperatureOk = !temperature || temperature->verdict == Verdict::Pass;
    const bool humidityOk = !humidity || humidity->verdict == Verdict::Pass;
    return (temperature || humidity) && temperatureOk && humidityOk;
}

QString VerdictWord(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return u"pass"_s;
    case Verdict::Fail:
        return u"fail"_s;
    case Verdict::MovedAway:
        return u"moved away"_s;
    }
    return {};
}

QString CalibrationCsvHeader() {
    QStringList fields{u"started"_s, u"written"_s, u"finished"_s,
                       u"port"_s,    u"baud"_s,    u"address"_s};
    for (const QString& q : {u"temperature"_s, u"humidity"_s}) {
        for (const QString& what : {u"reference"_s, u"tolerance"_s, u"as found"_s, u"as left"_s,
                                    u"offset before"_s, u"offset after"_s, u"verdict"_s})
            fields << q + u' ' + what;
    }
    fields << u"result"_s;
    return fields.join(u',');
}

QString CalibrationCsvLine(const CalibrationRecord& record) {
    QStringList fields{Time(record.started),         Time(record.written),
                       Time(record.finished),        Field(record.port),
                       QString::number(record.baud), QString::number(record.address)};
    AddQuantity(fields, record.temperature);
    AddQuantity(fields, record.humidity);
    fields << (record.passed() ? u"pass"_s : u"fail"_s);
    return fields.join(u',');
}

QString AppendCalibrationRecord(const QString& path, const CalibrationRecord& record) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return file.errorString();
    QByteArray text;
    if (file.size() == 0)
        text = CalibrationCsvHeader().toUtf8() + '\n';
    text += CalibrationCsvLine(record).toUtf8() + '\n';
    if (file.write(text) != text.size() || !file.flush())
        return file.errorString();
    return {};
}
