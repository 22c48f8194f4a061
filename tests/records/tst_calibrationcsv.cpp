// The calibration record's rows as a spreadsheet reads them: the offset before, meant and now
// in the sensor for each quantity, the write's fate, the run's result and reason, a port name
// that holds a comma or a quote kept in one field, the header's columns matching the row's, and
// a value that rounds to zero never written with a minus.

#include "records/calibrationcsv.h"
#include "records/csvtext.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Splits one CSV row, honouring quotes.
QStringList Fields(const QString& row) {
    // Starting with one empty field makes a row of n unquoted commas give n + 1 fields, empty ones
    // at the end included.
    QStringList fields{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QChar c = row.at(i);
        // A doubled quote inside a quoted field stands for one quote. This must be tested before
        // the single quote below, which would otherwise close the field and lose the character. At
        // the end of the row there is no next character, so a quote there closes the field.
        if (quoted && c == u'"' && i + 1 < row.size() && row.at(i + 1) == u'"') {
            fields.last() += c;
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (c == u',' && !quoted) {
            fields << QString();
        } else {
            fields.last() += c;
        }
    }
    return fields;
}

// A quantity as it stands after a write, with as-left and verdict still unset for the caller to
// fill in. The reference of 25.00 and as-found of 25.80 match the −0.80 the temperature cases pass
// as the meant offset. An empty now means the sensor's offset is not known.
CalibratedQuantity Written(double before, double meant, WriteFate fate, std::optional<double> now) {
    CalibratedQuantity q;
    q.reference = 25.00;
    q.tolerance = 0.10;
    q.asFound = 25.80;
    q.offsetBefore = before;
    q.offsetMeant = meant;
    q.fate = fate;
    q.offsetNow = now;
    return q;
}

} // namespace

// rows runs once for each entry of rows_data, and numbersNearZero likewise with its own table. A
// case finds its field by the column's name in the header, so a column added or moved does not
// disturb the other cases.
class TestCalibrationCsv : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void appendWritesTheHeaderOnce();
    void numbersNearZero_data();
    void numbersNearZero();
};

// The kind chooses the record that rows builds: "judged" has a verified temperature write with an
// as-left value, and any other text gives the partial run.
void TestCalibrationCsv::rows_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");

    // The offset before is 0.00, so a row that showed it in place of the current one would fail
    // here.
    QTest::newRow("judged: the offset after the write, not the one before")
        << u"COM1"_s << u"judged"_s << u"temperature offset now"_s << u"-0.80"_s;
    QTest::newRow("judged: the offset meant")
        << u"COM1"_s << u"judged"_s << u"temperature offset meant"_s << u"-0.80"_s;
    QTest::newRow("judged: pass") << u"COM1"_s << u"judged"_s << u"result"_s << u"pass"_s;
    QTest::newRow("a port with a comma stays one field")
        << u"/dev/serial/by-id/usb-A,B"_s << u"judged"_s << u"port"_s
        << u"/dev/serial/by-id/usb-A,B"_s;
    QTest::newRow("a port with a quote stays one field")
        << u"/dev/tty\"x\""_s << u"judged"_s << u"port"_s << u"/dev/tty\"x\""_s;
    QTest::newRow("partial: temperature verified")
        << u"COM1"_s << u"partial"_s << u"temperature write"_s << u"verified"_s;
    // An unset offset must give an empty field; 0.00 would claim a known value. QCOMPARE takes a
    // null QString and an empty one as equal.
    QTest::newRow("partial: humidity read-back failed, nothing known in the sensor")
        << u"COM1"_s << u"partial"_s << u"humidity offset now"_s << QString();
    QTest::newRow("partial: no as-left")
        << u"COM1"_s << u"partial"_s << u"temperature as left"_s << QString();
    QTest::newRow("partial: the result")
        << u"COM1"_s << u"partial"_s << u"result"_s << u"partial"_s;
    // The text is put together from the stop, its quantity and the write detail, so the three set
    // in rows must agree with it.
    QTest::newRow("partial: the reason names humidity")
        << u"COM1"_s << u"partial"_s << u"reason"_s
        << u"humidity write read-back failed (read-back: no reply)"_s;
}

void TestCalibrationCsv::rows() {
    QFETCH(QString, port);
    QFETCH(QString, kind);
    QFETCH(QString, column);
    QFETCH(QString, value);

    CalibrationRecord record;
    record.started = QDateTime(QDate(2026, 12, 17), QTime(9, 15, 2), QTimeZone(8 * 3600));
    record.written = record.started.addSecs(40);
    record.finished = record.started.addSecs(400);
    record.port = port;
    record.baud = 9600;
    record.address = 7;
    // Humidity is not set in this record, yet the row must still have as many fields as the
    // header.
    if (kind == u"judged"_s) {
        CalibratedQuantity t = Written(0.00, -0.80, WriteFate::ReadBackEqual, -0.80);
        t.asLeft = 25.02;
        t.verdict = Verdict::Pass;
        record.temperature = t;
        record.outcome = RunOutcome::Judged;
    } else {
        // Temperature went through and humidity did not: the row has to tell the two writes apart
        // instead of giving one fate for the run.
        record.temperature = Written(0.00, -0.80, WriteFate::ReadBackEqual, -0.80);
        CalibratedQuantity h = Written(0.00, 1.50, WriteFate::ReadBackFailed, std::nullopt);
        h.writeDetail = u"read-back: no reply"_s;
        record.humidity = h;
        record.outcome = RunOutcome::Partial;
        record.stop = RunStop::Write;
        record.stopQuantity = Quantity::Humidity;
    }
    // A plain split is enough for the header as long as no column name holds a comma; the row
    // needs Fields.
    const QStringList header = CalibrationCsvHeader().split(u',');
    const QStringList fields = Fields(CalibrationCsvLine(record));
    // The count and the column's presence are checked before the lookup, because indexOf gives −1
    // for an unknown name and at() must not be called outside the list.
    QCOMPARE(fields.size(), header.size());
    QVERIFY2(header.contains(column), qPrintable(column));
    QCOMPARE(fields.at(header.indexOf(column)), value);
    // Checked for every case: the first field is the start time with milliseconds and its own
    // offset, not converted to UTC or local time.
    QCOMPARE(fields.at(0), u"2026-12-17T09:15:02.000+08:00"_s);
}

void TestCalibrationCsv::appendWritesTheHeaderOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"calibrations.csv"_s);
    CalibrationRecord record;
    record.port = u"COM1"_s;
    record.temperature = Written(0.00, -0.80, WriteFate::SentUnconfirmed, std::nullopt);
    record.outcome = RunOutcome::Cancelled;
    record.stop = RunStop::Technician;
    // An empty string means success; on failure the returned text is the reason.
    QCOMPARE(AppendCalibrationRecord(path, record), QString());
    QCOMPARE(AppendCalibrationRecord(path, record), QString());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Skipping empty parts drops the piece after the last line break, so 3 is the header and two
    // records.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.first(), CalibrationCsvHeader());
    QVERIFY(lines.at(1).contains(u",cancelled,cancelled by the technician"_s));
    // A record begun by an earlier version: its rows stay, the new ones come under the
    // current header, given once.
    const QString older = dir.filePath(u"older.csv"_s);
    {
        // The inner block closes the file before the first append, so its contents are on disk
        // when the append looks at them.
        QFile earlier(older);
        QVERIFY(earlier.open(QIODevice::WriteOnly | QIODevice::Text));
        earlier.write("started,written,finished,port\n2026-01-01T00:00:00+08:00,,,COM1\n");
    }
    QCOMPARE(AppendCalibrationRecord(older, record), QString());
    QCOMPARE(AppendCalibrationRecord(older, record), QString());
    QFile olderFile(older);
    QVERIFY(olderFile.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList olderLines =
        QString::fromUtf8(olderFile.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Five lines: the old header, the old row, the current header and two new rows. The second
    // append must notice that the current header is already there although the first line is still
    // the old one.
    QCOMPARE(olderLines.size(), 5);
    QCOMPARE(olderLines.at(1), u"2026-01-01T00:00:00+08:00,,,COM1"_s);
    QCOMPARE(olderLines.at(2), CalibrationCsvHeader());
    QCOMPARE(olderLines.count(CalibrationCsvHeader()), 1);
    // Not writable: the system's reason, nothing thrown away silently.
    QVERIFY(!AppendCalibrationRecord(dir.filePath(u"no-such-folder/c.csv"_s), record).isEmpty());
}

void TestCalibrationCsv::numbersNearZero_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // Seven readings of 24.01 sum to a little under seven times 24.01 in binary.
    double sum = 0.0;
    // Summed at run time so that the binary rounding error really builds up; writing the
    // difference as 0.0 would test nothing. A plain two-decimal format can turn such a tiny
    // negative into "-0.00".
    for (int i = 0; i < 7; ++i)
        sum += 24.01;
    QTest::newRow("a mean a hair under its value") << sum / 7.0 - 24.01 << u"0.00"_s;
    QTest::newRow("-0.004 rounds to zero") << -0.004 << u"0.00"_s;
    // Guards the other side: the sign may go only when both decimals round to zero, and −0.006
    // rounds to −0.01.
    QTest::newRow("-0.006 stays negative") << -0.006 << u"-0.01"_s;
    QTest::newRow("+0.004 rounds to zero") << 0.004 << u"0.00"_s;
}

void TestCalibrationCsv::numbersNearZero() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(CsvNumber(value), text);
}

// Runs on a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCalibrationCsv)
#include "tst_calibrationcsv.moc"
