/*
 * Turns a calibration record into one CSV row and appends it to a file that may already hold rows.
 * The word functions map enum values to fixed English words, which the row builder joins with
 * numbers and times. Header and row are built separately and agree only by position: 6 fields for
 * the run, 9 for temperature, 9 for humidity, then result and reason, 26 in all. A change to the
 * columns must therefore be made in both, and in the count used for a missing quantity.
 */
#include "records/calibrationcsv.h"

#include "records/csvtext.h"

#include <QFile>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Must equal the number of values AddQuantity writes for a present quantity and the number of
// names per quantity in CalibrationCsvHeader.
constexpr int kQuantityColumns = 9;

QString QuantityWord(Quantity quantity) {
    return quantity == Quantity::Temperature ? u"temperature"_s : u"humidity"_s;
}

QString OptionalNumber(const std::optional<double>& value) {
    return value ? CsvNumber(*value) : QString();
}

void AddQuantity(QStringList& fields, const std::optional<CalibratedQuantity>& q) {
    // A quantity not calibrated still takes up its nine places. Without them the humidity values
    // of a humidity-only run would slide under the temperature headings.
    if (!q) {
        for (int i = 0; i < kQuantityColumns; ++i)
            fields << QString();
        return;
    }
    fields << CsvNumber(q->reference) << CsvNumber(q->tolerance) << CsvNumber(q->asFound)
           << CsvNumber(q->offsetBefore) << CsvNumber(q->offsetMeant) << FateWord(q->fate)
           << OptionalNumber(q->offsetNow) << OptionalNumber(q->asLeft)
           << (q->verdict ? VerdictWord(*q->verdict) : QString());
}

} // namespace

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

QString FateWord(WriteFate fate) {
    switch (fate) {
    case WriteFate::NotSent:
        return u"not sent"_s;
    case WriteFate::SentUnconfirmed:
        return u"unconfirmed"_s;
    case WriteFate::ReadBackEqual:
        return u"verified"_s;
    case WriteFate::ReadBackDifferent:
        return u"read back different"_s;
    case WriteFate::ReadBackFailed:
        return u"read-back failed"_s;
    }
    return {};
}

QString ResultWord(const CalibrationRecord& record) {
    switch (record.outcome) {
    case RunOutcome::Judged:
        // passed() is asked only for a judged run; the other outcomes have their own words, so a
        // cancelled run is not reported as a fail.
        return record.passed() ? u"pass"_s : u"fail"_s;
    case RunOutcome::Partial:
        return u"partial"_s;
    case RunOutcome::Cancelled:
        return u"cancelled"_s;
    case RunOutcome::Failed:
        return u"failed"_s;
    }
    return {};
}

QString ReasonWords(const CalibrationRecord& record) {
    switch (record.stop) {
    case RunStop::None:
        return {};
    case RunStop::Technician:
        return u"cancelled by the technician"_s;
    case RunStop::WatchLost:
        return u"the sensor could not be watched after the write"_s;
    case RunStop::Write:
        // Only a stop at a write leaves the switch to have its words put together below, for
        // example "humidity write read back different", followed by the write's detail in brackets
        // if there is one.
        break;
    }
    // A record that does not name the quantity is described as a temperature stop. If that
    // quantity has no data, the words end after "write ".
    const Quantity quantity = record.stopQuantity.value_or(Quantity::Temperature);
    const auto& q = record.quantity(quantity);
    QString words = QuantityWord(quantity) + u" write "_s + (q ? FateWord(q->fate) : QString());
    if (q && !q->writeDetail.isEmpty())
        words += u" ("_s + q->writeDetail + u')';
    return words;
}

QString CalibrationCsvHeader() {
    QStringList fields{u"started"_s, u"written"_s, u"finished"_s,
                       u"port"_s,    u"baud"_s,    u"address"_s};
    for (const Quantity quantity : {Quantity::Temperature, Quantity::Humidity}) {
        for (const QString& what :
             {u"reference"_s, u"tolerance"_s, u"as found"_s, u"offset before"_s, u"offset meant"_s,
              u"write"_s, u"offset now"_s, u"as left"_s, u"verdict"_s})
            fields << QuantityWord(quantity) + u' ' + what;
    }
    fields << u"result"_s << u"reason"_s;
    return fields.join(u',');
}

QString CalibrationCsvLine(const CalibrationRecord& record) {
    QStringList fields{IsoTimeWithOffset(record.started),  IsoTimeWithOffset(record.written),
                       IsoTimeWithOffset(record.finished), CsvField(record.port),
                       QString::number(record.baud),       QString::number(record.address)};
    AddQuantity(fields, record.temperature);
    AddQuantity(fields, record.humidity);
    fields << ResultWord(record) << CsvField(ReasonWords(record));
    return fields.join(u',');
}

namespace {

// Whether the file already holds the current header: a record begun by an earlier version
// has other columns, and its new rows must come under a header that names theirs.
bool HasCurrentHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QByteArray header = CalibrationCsvHeader().toUtf8();
    // The search covers the whole file, not just its first line, because a current header may
    // stand further down, beneath older rows. trimmed() drops the line end before the exact
    // comparison.
    while (!file.atEnd()) {
        if (file.readLine().trimmed() == header)
            return true;
    }
    return false;
}

} // namespace

QString AppendCalibrationRecord(const QString& path, const CalibrationRecord& record) {
    // Checked before the file is opened for appending: the check uses its own read handle, which
    // is closed again on return. A file that does not exist counts as having no header.
    const bool hasHeader = HasCurrentHeader(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return file.errorString();
    QByteArray text;
    if (!hasHeader)
        text = CalibrationCsvHeader().toUtf8() + '\n';
    text += CalibrationCsvLine(record).toUtf8() + '\n';
    // QFile buffers what it is given, so write alone can succeed before the data has reached the
    // system; flush brings such an error out while it can still be returned.
    if (file.write(text) != text.size() || !file.flush())
        return file.errorString();
    return {};
}
