/*
 * Rebuilds each sensor's calibration history from the database and renders it as CSV or as a text
 * table. LoadCalibrationHistory reads one row per run, sensor and quantity, groups the rows by
 * sensor key and then by run, and hands each finished group to Conclude. Conclude sorts the runs
 * by time and derives from that order the drift, the latest line and address, and the due date.
 * The two renderers only read the result, so they rely on the runs being sorted and the derived
 * fields filled in.
 */
#include "records/calibrationhistory.h"

#include "records/csvtext.h"
#include "records/historydatabase.h"
#include "records/historywords.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr double kDaysPerYear = 365.25;

// A sensor without a tag gets a key made of its port and address, such as COM3 and 5, each
// preceded by a control character that keeps it apart from ordinary tag text. An untagged sensor
// that moves to another port or address therefore starts a new history.
QString KeyOf(const QString& tag, const QString& port, int address) {
    return tag.isEmpty() ? u"\x01%1\x01%2"_s.arg(port).arg(address) : tag;
}

// The run before `run` that left this quantity with an as-left value.
const PastQuantity* PreviousAsLeft(const QList<PastRun>& runs, qsizetype run, Quantity quantity,
                                   QDateTime* when) {
    // Walks back from the run just before, so the nearest as-left value wins and runs that left
    // none are passed over. The returned pointer refers into the list and holds only while the
    // list is not changed; the time is set only when something is found.
    for (qsizetype i = run - 1; i >= 0; --i) {
        for (const PastQuantity& q : runs.at(i).quantities) {
            if (q.quantity == quantity && q.asLeft) {
                *when = runs.at(i).when;
                return &q;
            }
        }
    }
    return nullptr;
}

// Needs at least one run, since it takes the first and the last without checking; the loader adds
// a run whenever it creates a key. The sort must come first, because everything after it reads the
// list as oldest to latest. It is stable, so runs with equal times keep the order of the query.
void Conclude(SensorHistory& h, int intervalMonths, const QDate& today) {
    std::stable_sort(h.runs.begin(), h.runs.end(),
                     [](const PastRun& a, const PastRun& b) { return a.when < b.when; });
    for (qsizetype i = 0; i < h.runs.size(); ++i) {
        for (PastQuantity& q : h.runs[i].quantities) {
            QDateTime then;
            const PastQuantity* before = PreviousAsLeft(h.runs, i, q.quantity, &then);
            if (!before)
                continue;
            const double days = static_cast<double>(then.secsTo(h.runs.at(i).when)) / 86400.0;
            // Only the nearest earlier as-left is considered. A run 3 days after it gets no drift,
            // even if an older run lies far enough back.
            if (days < kShortestDriftDays)
                continue;
            // Comparing errors rather than readings lets the two runs use different references.
            // Left at 20.05 against 20.00 the error was 0.05; found at 20.25 against 20.10 it is
            // 0.15. That change of 0.10 over 73.05 days, a fifth of a year, gives a drift of 0.5
            // per year.
            const double change = (q.asFound - q.reference) - (*before->asLeft - before->reference);
            q.driftPerYear = change / (days / kDaysPerYear);
        }
    }
    const PastRun& latest = h.runs.constLast();
    h.port = latest.port;
    h.address = latest.address;
    // Each pass overwrites the one before, so with the runs in time order the latest pass remains.
    for (const PastRun& run : h.runs)
        if (run.passed())
            h.lastPassed = run.when;
    const QDate from = h.lastPassed ? h.lastPassed->date() : h.runs.constFirst().when.date();
    h.due = h.lastPassed ? from.addMonths(intervalMonths) : from;
    // A sensor due today is not yet overdue, as the comparison is strict. One that never passed is
    // overdue whatever the date.
    h.overdue = !h.lastPassed || h.due < today;
}

QString Number(double v) {
    return CsvNumber(v);
}

QString OptionalNumber(const std::optional<double>& v) {
    return v ? CsvNumber(*v) : QString();
}

QString Unit(Quantity q) {
    return q == Quantity::Temperature ? u"°C"_s : u"%RH"_s;
}

QString Padded(const QString& text, int width) {
    return text.leftJustified(width);
}

} // namespace

bool PastRun::passed() const {
    // all_of is true for an empty list, so without this check a run with no readable quantity
    // would count as a pass. A missing verdict compares unequal to Pass and so fails the run.
    if (quantities.isEmpty())
        return false;
    return std::all_of(quantities.cbegin(), quantities.cend(),
                       [](const PastQuantity& q) { return q.verdict == Verdict::Pass; });
}

std::optional<QList<SensorHistory>> LoadCalibrationHistory(HistoryDatabase& database,
                                                           const QString& tag, int intervalMonths,
                                                           const QDate& today, QString* error) {
    QSqlQuery q(database.connection());
    // An empty tag sets :any and so selects every sensor. The inner joins leave out sensors with
    // no stored quantity. Ordering by run and position brings the rows of one sensor in one run
    // together, which the grouping below depends on.
    q.prepare(uR"(SELECT r.id, r.batch_number, r.started, r.finished, r.port, s.tag,
        s.address, s.certificate, s.position, q.quantity, q.reference, q.as_found, q.as_left,
        q.verdict
        FROM quantities q JOIN sensors s ON q.sensor_id = s.id JOIN runs r ON s.run_id = r.id
        WHERE (:any OR s.tag = :tag)
        ORDER BY r.id, s.position, q.quantity DESC)"_s);
    q.bindValue(u":any"_s, tag.isEmpty());
    q.bindValue(u":tag"_s, tag);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return std::nullopt;
    }
    QMap<QString, SensorHistory> byKey;
    QMap<QString, QPair<qint64, int>> lastRunOf; // which run and place the key's last run is
    while (q.next()) {
        const QString sensorTag = q.value(5).toString();
        const QString port = q.value(4).toString();
        const int address = q.value(6).toInt();
        const QString key = KeyOf(sensorTag, port, address);
        SensorHistory& h = byKey[key];
        h.tag = sensorTag;
        const QPair<qint64, int> runPlace(q.value(0).toLongLong(), q.value(8).toInt());
        // A new run begins when the run id or the position changes, so a tag that appears at two
        // positions in one run gives two entries. The empty test is needed because value() returns
        // a pair of zeros for a key it does not hold, and that could match a real pair.
        if (h.runs.isEmpty() || lastRunOf.value(key) != runPlace) {
            PastRun run;
            const QDateTime finished =
                QDateTime::fromString(q.value(3).toString(), Qt::ISODateWithMs);
            run.when = finished.isValid()
                           ? finished
                           : QDateTime::fromString(q.value(2).toString(), Qt::ISODateWithMs);
            run.batchNumber = q.value(1).toString();
            run.certificate = q.value(7).toString();
            run.port = port;
            run.address = address;
            h.runs << run;
            lastRunOf[key] = runPlace;
        }
        // The run has already been added at this point, so a row with an unknown quantity word is
        // dropped while its run stays, possibly with no quantities.
        const auto quantity = HistoryWords::quantity(q.value(9).toString());
        if (!quantity)
            continue;
        PastQuantity past;
        past.quantity = *quantity;
        past.reference = q.value(10).toDouble();
        past.asFound = q.value(11).toDouble();
        // A database NULL would convert to 0.0 and pass for a real reading, so it is left as no
        // value.
        if (!q.value(12).isNull())
            past.asLeft = q.value(12).toDouble();
        past.verdict = HistoryWords::verdict(q.value(13).toString());
        h.runs.last().quantities << past;
    }
    QList<SensorHistory> history;
    for (SensorHistory& h : byKey) {
        Conclude(h, intervalMonths, today);
        history << h;
    }
    // Among overdue sensors the earliest due date comes first. Untagged sensors with equal dates
    // tie on the empty tag and, the sort being stable, keep the map's key order.
    std::stable_sort(history.begin(), history.end(),
                     [](const SensorHistory& a, const SensorHistory& b) {
                         if (a.overdue != b.overdue)
                             return a.overdue;
                         if (a.due != b.due)
                             return a.due < b.due;
                         return a.tag < b.tag;
                     });
    return history;
}

QString CalibrationHistoryCsvHeader() {
    return u"tag,port,address,due,overdue,batch,certificate,calibrated,quantity,reference,"
           "as found,as left,verdict,drift per year"_s;
}

QStringList CalibrationHistoryCsvLines(const QList<SensorHistory>& history) {
    QStringList lines;
    for (const SensorHistory& h : history) {
        for (const PastRun& run : h.runs) {
            for (const PastQuantity& q : run.quantities) {
                // These 14 fields must follow the order of the header. Port and address are those
                // of the run, which may differ from the sensor's latest, while the due date and
                // overdue flag are repeated on each of its rows.
                lines << QStringList{CsvField(h.tag),
                                     CsvField(run.port),
                                     QString::number(run.address),
                                     h.due.toString(Qt::ISODate),
                                     h.overdue ? u"yes"_s : u"no"_s,
                                     CsvField(run.batchNumber),
                                     CsvField(run.certificate),
                                     IsoTimeWithOffset(run.when),
                                     HistoryWords::quantity(q.quantity),
                                     Number(q.reference),
                                     Number(q.asFound),
                                     OptionalNumber(q.asLeft),
                                     q.verdict ? HistoryWords::verdict(*q.verdict) : QString(),
                                     OptionalNumber(q.driftPerYear)}
                             .join(u',');
            }
        }
    }
    return lines;
}

QString CalibrationHistoryTable(const QList<SensorHistory>& history, const QDate& today) {
    QString text;
    for (const SensorHistory& h : history) {
        const QString name = h.tag.isEmpty() ? u"(no tag)"_s : h.tag;
        QString status;
        // Must be tested before the overdue flag, which is also set for a sensor that never
        // passed; its due date is only that of its first run.
        if (!h.lastPassed)
            status = u"OVERDUE: never passed"_s;
        else if (h.overdue)
            status = u"OVERDUE since %1"_s.arg(h.due.toString(Qt::ISODate));
        else
            status =
                u"due %1 (in %2 days)"_s.arg(h.due.toString(Qt::ISODate)).arg(today.daysTo(h.due));
        text += u"%1  %2 address %3  %4\n"_s.arg(name, h.port).arg(h.address).arg(status);
        // The widths here must match those of the data rows below. Padding never shortens, so an
        // entry longer than its column pushes the rest of its line to the right.
        text += u"  %1%2%3%4%5%6%7%8\n"_s.arg(
            Padded(u"calibrated"_s, 18), Padded(u"certificate"_s, 16), Padded(u"quantity"_s, 13),
            Padded(u"reference"_s, 11), Padded(u"as found"_s, 10), Padded(u"as left"_s, 10),
            Padded(u"verdict"_s, 12), u"drift per year"_s);
        for (const PastRun& run : h.runs) {
            for (const PastQuantity& q : run.quantities) {
                text += u"  %1%2%3%4%5%6%7%8\n"_s.arg(
                    Padded(run.when.toString(u"yyyy-MM-dd HH:mm"_s), 18),
                    Padded(run.certificate.isEmpty() ? u"-"_s : run.certificate, 16),
                    Padded(HistoryWords::quantity(q.quantity), 13),
                    Padded(QString::number(q.reference, 'f', 2), 11),
                    Padded(QString::number(q.asFound, 'f', 2), 10),
                    Padded(q.asLeft ? QString::number(*q.asLeft, 'f', 2) : u"-"_s, 10),
                    Padded(q.verdict ? HistoryWords::verdict(*q.verdict) : u"-"_s, 12),
                    q.driftPerYear ? SignedNumber(*q.driftPerYear) + u' ' + Unit(q.quantity)
                                   : u"-"_s);
            }
        }
        text += u'\n';
    }
    return text;
}
