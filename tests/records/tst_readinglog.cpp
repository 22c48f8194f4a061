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

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {

// Builds a fixed moment with an explicit offset from UTC in seconds, east positive, so the
// expected texts don't depend on the time zone of the machine running the tests.
QDateTime At(int offsetSeconds, int ms = 123) {
    return QDateTime(QDate(2026, 12, 17), QTime(9, 15, 2, ms), QTimeZone(offsetSeconds));
}

// The fixed time, baud rate and address here are spelled out again in the expected lines of
// line_data(), so a change to one needs a change there too.
ReadingLogRow Row(const QString& status, std::optional<ReadingLogRow::Values> values,
                  const QString& port = QStringLiteral("COM1")) {
    ReadingLogRow r;
    r.time = At(8 * 3600);
    r.port = port;
    r.baud = 4800;
    r.address = 7;
    r.status = status;
    r.values = values;
    return r;
}

using Values = ReadingLogRow::Values;

// The file's text with its line ends as '\n': the log writes Windows' own "\r\n" there.
QString ReadAll(const QString& path) {
    // A file that can't be opened yields a marker text instead of a failed check, so the caller's
    // QCOMPARE fails and prints it.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("<cannot read>");
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestReadingLog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and data row, also after a failed one, so the
    // default locale set by line() can't leak into the next.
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
    void aRowTheDiskTakesInPartIsTakenBack();
};

void TestReadingLog::time_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("+08:00") << At(8 * 3600) << QStringLiteral("2026-12-17T09:15:02.123+08:00");
    QTest::newRow("UTC is +00:00, not Z")
        << At(0) << QStringLiteral("2026-12-17T09:15:02.123+00:00");
    // The offset is -12600 seconds: the sign belongs to hours and minutes together, giving -03:30.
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
    // The machine's offset isn't known here, so only the shape is checked: three digits of
    // milliseconds and a signed hh:mm at the end.
    const QString text = IsoTimeWithOffset(QDateTime::currentDateTime());
    static const QRegularExpression kIso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}[+-]\\d\\d:\\d\\d$"));
    QVERIFY2(kIso.match(text).hasMatch(), qPrintable(text));
}

void TestReadingLog::line_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<ReadingLogRow>("row");
    QTest::addColumn<QString>("line");

    // Values are whole hundredths, in the header's order: 2512 becomes 25.12 and -80 becomes
    // -0.80.
    const Values values{2512, 6034, -80, 150};
    const QString ok = QStringLiteral("ok");
    const QString prefix = QStringLiteral("2026-12-17T09:15:02.123+08:00,COM1,4800,7,");
    QTest::newRow("ok") << QStringLiteral("C") << Row(ok, values)
                        << prefix + QStringLiteral("25.12,60.34,-0.80,1.50,ok");
    QTest::newRow("de_DE: still '.' and ','")
        << QStringLiteral("de_DE") << Row(ok, values)
        << prefix + QStringLiteral("25.12,60.34,-0.80,1.50,ok");
    QTest::newRow("fr_FR: still '.' and ','")
        << QStringLiteral("fr_FR") << Row(ok, values)
        << prefix + QStringLiteral("25.12,60.34,-0.80,1.50,ok");
    // With -5 the whole part is 0, and -5 / 100 in integers drops the sign, so the minus has to be
    // kept some other way to get -0.05.
    QTest::newRow("below zero") << QStringLiteral("C") << Row(ok, Values{-5, 0, 0, -1000})
                                << prefix + QStringLiteral("-0.05,0.00,0.00,-10.00,ok");
    // The first two are the limits of a signed 16-bit number; -32768 has no positive counterpart
    // in 16 bits, which matters to code that negates before formatting.
    QTest::newRow("the ends of the registers")
        << QStringLiteral("C") << Row(ok, Values{-32768, 32767, -1, 1})
        << prefix + QStringLiteral("-327.68,327.67,-0.01,0.01,ok");
    // The prefix already ends in a comma, so four more leave four empty fields and the status
    // stays in the ninth column.
    QTest::newRow("no reply: empty values")
        << QStringLiteral("C") << Row(QStringLiteral("no reply"), std::nullopt)
        << prefix + QStringLiteral(",,,,no reply");
    QTest::newRow("exception 2") << QStringLiteral("C")
                                 << Row(QStringLiteral("exception 2"), std::nullopt)
                                 << prefix + QStringLiteral(",,,,exception 2");
    // Unquoted, the comma in the port would split the row into ten fields and shift the ones after
    // it.
    QTest::newRow("a path with a comma is quoted")
        << QStringLiteral("C")
        << Row(QStringLiteral("no reply"), std::nullopt, QStringLiteral("/tmp/a,b"))
        << QStringLiteral("2026-12-17T09:15:02.123+08:00,\"/tmp/a,b\",4800,7,,,,,no reply");
}

void TestReadingLog::line() {
    QFETCH(QString, locale);
    QFETCH(ReadingLogRow, row);
    QFETCH(QString, line);

    QLocale::setDefault(QLocale(locale));
    // C's own locale too, where the system has it: a comma locale there must change nothing.
    const QByteArray cLocale = locale.toLatin1() + ".UTF-8";
    // Where the locale isn't installed, setlocale returns null and changes nothing, so the row
    // then tests Qt's locale alone.
    std::setlocale(LC_ALL, cLocale.constData());
    const QString text = ReadingLogLine(row);
    // Reset before comparing, because a failing QCOMPARE returns at once and cleanup() restores
    // only Qt's locale.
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
    // The header must be there after open() alone, before a row is appended.
    QCOMPARE(ReadAll(path), ReadingLogHeader() + QLatin1Char('\n'));
    const ReadingLogRow r = Row(QStringLiteral("ok"), Values{2500, 6000, 0, 0});
    QVERIFY(log.append(r));
    // On disk while the log is still open: a crash now loses nothing.
    QCOMPARE(ReadAll(path),
             ReadingLogHeader() + QLatin1Char('\n') + ReadingLogLine(r) + QLatin1Char('\n'));
}

void TestReadingLog::existingFileIsKept() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    {
        // The inner block closes the file, which flushes its text to disk before the log tries the
        // same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("yesterday's readings\n");
    }
    ReadingLog log;
    QVERIFY(!log.open(path));
    QVERIFY2(log.errorText().contains(path) && log.errorText().contains(QLatin1String("exists")),
             qPrintable(log.errorText()));
    // The refusal must come before any truncation, so the old text is still whole.
    QCOMPARE(ReadAll(path), QStringLiteral("yesterday's readings\n"));
}

void TestReadingLog::existingFileReplacedWhenTold() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Longer than the new header on purpose: if the file were overwritten without being
        // truncated, the tail of this text would remain and show in the comparison.
        file.write("yesterday's readings, a longer text than the header row of the new log\n"
                   "and a second line\n");
    }
    ReadingLog log;
    QVERIFY(log.open(path, ReadingLog::Existing::Overwrite));
    QCOMPARE(ReadAll(path), ReadingLogHeader() + QLatin1Char('\n'));
}

void TestReadingLog::unwritablePathSaysWhy() {
    QTemporaryDir dir;
    // The parent folder doesn't exist, and open() is expected to fail rather than create it.
    const QString path = dir.filePath(QStringLiteral("no-such-folder/log.csv"));
    ReadingLog log;
    QVERIFY(!log.open(path));
    QVERIFY2(log.errorText().contains(path) && log.errorText().contains(QLatin1String("cannot")),
             qPrintable(log.errorText()));
    QVERIFY(!log.isOpen());
    // Appending to a log that never opened reports failure through its return value.
    QVERIFY(!log.append(Row(QStringLiteral("no reply"), std::nullopt)));
}

void TestReadingLog::aRowTheDiskTakesInPartIsTakenBack() {
#ifndef Q_OS_UNIX
    QSKIP("a file size limit plays the full disk on Unix only");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("log.csv"));
    const ReadingLogRow row = Row(QStringLiteral("ok"), Values{2500, 6000, 0, 0});
    // Kept as UTF-8 bytes because the size limit below counts bytes and the final comparison is
    // made on raw file content.
    const QByteArray kept =
        (ReadingLogHeader() + QLatin1Char('\n') + ReadingLogLine(row) + QLatin1Char('\n')).toUtf8();
    ReadingLog log;
    QVERIFY(log.open(path));
    QVERIFY(log.append(row));

    // The disk fills up ten bytes into the next row: a file size limit on this process, with
    // SIGXFSZ ignored, fails the write as a full disk would.
    rlimit old{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write return an error that
    // append() can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Header and first row take 86 + 67 = 153 bytes, so the limit is 163 and only "2026-12-17" of
    // the second row fits. The hard limit stays as it was, since an unprivileged process can't
    // raise it again.
    const rlimit full{rlim_t(kept.size() + 10), old.rlim_max};
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    const bool appended = log.append(row);
    // Results go into locals and are checked after the limit and handler are restored; a check
    // failing earlier would return with both still in force for the rest of the run.
    const QString error = log.errorText();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!appended);
    QVERIFY2(error.startsWith(path + QStringLiteral(": cannot write (")), qPrintable(error));
    // Closed with the limit lifted, so any part of the failed row still buffered would reach the
    // file and be caught below.
    log.close();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The first row must survive whole, with none of the second row's ten bytes after it.
    QCOMPARE(file.readAll(), kept);
#endif
}

// Runs on QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestReadingLog)
#include "tst_readinglog.moc"
