// The reading log: its rows as text (time with offset, '.' and ',' in every locale, status
// texts) and its file (header, each row on disk at once, no overwrite unless told).

#include "records/csvtext.h"
#include "records/readinglog.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <clocale>

namespace {

QDateTime At(int offsetSeconds, int ms = 123) {
    return QDateTime(QDate(2026, 12, 17), QTime(9, 15, 2, ms), QTimeZone(offsetSeconds));
}

PolledReading Reading(Outcome outcome, std::optional<SensorReading> values,
                      std::optional<std::uint8_t> exceptionCode = std::nullopt) {
    PolledReading r;
    r.time = At(8 * 3600);
    r.baud = 4800;
    r.address = 7;
    r.verdict.outcome = outcome;
    r.verdict.exceptionCode = exceptionCode;
    r.reading = values;
    return r;
}

// The file's text with its line ends as '\n': the log writes Windows' own "\r\n" there.
QString ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<cannot read>");
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestReadingLog : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QLocale::setDefault(QLocale::c()); }
    void time_data();
    void time();
    void localTimeCarriesItsOffset();
    void line_data();
    void line();
    void fileGetsHeaderAndEveryRowAtOnce();
    void existingFileIsKept();
    void existingFileReplacedWhenTold();
    void unwritablePathSaysWhy();
};

void TestReadingLog::time_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("+08:00") << At(8 * 3600) << QStringLiteral("2026-12-17T09:15:02.123+08:00");
    QTest::newRow("UTC is +00:00, not Z")
        << At(0) << QStringLiteral("2026-12-17T09:15:02.123+00:00");
    QTest::newRow("-03:30, half hours")
        << At(-(3 * 3600 + 1800)) << QStringLiteral("2026-12-17T09:15:02.123-03:30");
    QTest::newRow("+05:45 and 7 ms padded")
        << At(5 * 3600 + 45 * 60, 7) << QStringLiteral("2026-12-17T09:15:02.007+05:45");
}

void TestReadingLog::time() {
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(IsoTimeWithOffset(time), text);
}

void TestReadingLog::localTimeCarriesItsOffset() {
    const QString text = IsoTimeWithOffset(QDateTime::currentDateTime());
    static const QRegularExpression kIso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    QVERIFY2(kIso.match(text).hasMatch(), qPrintable(text));
}

void TestReadingLog::line_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("port");
    QTest::addColumn<PolledReading>("reading");
    QTest::addColumn<QString>("line");

    const SensorReading values{2512, 6034, -80, 150, 4800};
    const QString prefix = QStringLiteral("2026-12-17T09:15:02.123+08:00,COM1,4800,7,");
    QTest::newRow("ok") << QStringLiteral("C") << QStringLiteral("COM1")
                        << Reading(Outcome::Ok, values)
                        << prefix + QStringLiteral("25.12,60.34,-0.80,1.50,ok");
    QTest::newRow("de_DE: still '.' and ','")
        << QStringLiteral("de_DE") << QStringLiteral("COM1") << Reading(Outcome::Ok, values)
        << prefix + QStringLiteral("25.12,60.34,-0.80,1.50,ok");
    QTest::newRow("fr_FR: still '.' and ','")
        << QStringLiteral("fr_FR") << QStringLiteral("COM1") << Reading(Outcome::Ok, values)
        << prefix + QStringLiteral("25.12,60.34,-0.80,1.50,ok");
    QTest::newRow("below zero") << QStringLiteral("C") << QStringLiteral("COM1")
                                << Reading(Outcome::Ok, SensorReading{-5, 0, 0, -1000, 4800})
                                << prefix + QStringLiteral("-0.05,0.00,0.00,-10.00,ok");
    QTest::newRow("no reply: empty values")
        << QStringLiteral("C") << QStringLiteral("COM1") << Reading(Outcome::NoReply, std::nullopt)
        << prefix + QStringLiteral(",,,,no reply");
    QTest::newRow("CRC error") << QStringLiteral("C") << QStringLiteral("COM1")
                               << Reading(Outcome::CrcError, std::nullopt)
                               << prefix + QStringLiteral(",,,,CRC error");
    QTest::newRow("exception 2") << QStringLiteral("C") << QStringLiteral("COM1")
                                 << Reading(Outcome::Exception, std::nullopt, 2)
                                 << prefix + QStringLiteral(",,,,exception 2");
    QTest::newRow("garbled") << QStringLiteral("C") << QStringLiteral("COM1")
                             << Reading(Outcome::Garbled, std::nullopt)
                             << prefix + QStringLiteral(",,,,garbled");
    QTest::newRow("a path with a comma is quoted")
        << QStringLiteral("C") << QStringLiteral("/tmp/a,b") << Reading(Outcome::NoReply, {})
        << QStringLiteral("2026-12-17T09:15:02.123+08:00,\"/tmp/a,b\",4800,7,,,,,no reply");
}

void TestReadingLog::line() {
    QFETCH(QString, locale);
    QFETCH(QString, port);
    QFETCH(PolledReading, reading);
    QFETCH(QString, line);

    QLocale::setDefault(QLocale(locale));
    // C's own locale too, where the system has it: a comma locale there must change nothing.
    const QByteArray cLocale = locale.toLatin1() + ".UTF-8";
    std::setlocale(LC_ALL, cLocale.constData());
    const QString text = ReadingLogLine({reading.time, port, reading});
    std::setlocale(LC_ALL, "C");
    QCOMPARE(text, line);
    QCOMPARE(ReadingLogHeader(), QStringLiteral("time,port,baud,address,temperature,humidity,"
                                                "temperature offset,humidity offset,status"));
}

void TestReadingLog::fileGetsHeaderAndEveryRowAtOnce() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    ReadingLog log;
    QVERIFY2(log.open(path), qPrintable(log.errorText()));
    QCOMPARE(ReadAll(path), ReadingLogHeader() + QLatin1Char('\n'));
    const PolledReading r = Reading(Outcome::Ok, SensorReading{2500, 6000, 0, 0, 4800});
    QVERIFY(log.append({r.time, QStringLiteral("COM1"), r}));
    // On disk while the log is still open: a crash now loses nothing.
    QCOMPARE(ReadAll(path), ReadingLogHeader() + QLatin1Char('\n') +
                                ReadingLogLine({r.time, QStringLiteral("COM1"), r}) +
                                QLatin1Char('\n'));
}

void TestReadingLog::existingFileIsKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("yesterday's readings\n");
    }
    ReadingLog log;
    QVERIFY(!log.open(path));
    QVERIFY2(log.errorText().contains(path) && log.errorText().contains(QLatin1String("exists")),
             qPrintable(log.errorText()));
    QCOMPARE(ReadAll(path), QStringLiteral("yesterday's readings\n"));
}

void TestReadingLog::existingFileReplacedWhenTold() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("yesterday's readings, a longer text than the header row of the new log\n"
                   "and a second line\n");
    }
    ReadingLog log;
    QVERIFY(log.open(path, ReadingLog::Existing::Overwrite));
    QCOMPARE(ReadAll(path), ReadingLogHeader() + QLatin1Char('\n'));
}

void TestReadingLog::unwritablePathSaysWhy() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no-such-folder/log.csv"));
    ReadingLog log;
    QVERIFY(!log.open(path));
    QVERIFY2(log.errorText().contains(path) && log.errorText().contains(QLatin1String("cannot")),
             qPrintable(log.errorText()));
    QVERIFY(!log.isOpen());
    const PolledReading r = Reading(Outcome::NoReply, std::nullopt);
    QVERIFY(!log.append({r.time, QStringLiteral("COM1"), r}));
}

QTEST_GUILESS_MAIN(TestReadingLog)
#include "tst_readinglog.moc"
