// The received box's diagnosis as a screen reader meets it on a Linux desktop: the real window
// on the xcb platform with accessibility on, told of each change, and its description read
// over a live AT-SPI bus by AT-SPI's own client library (run through run-with-atspi.sh).
#include "tests/handlers/sessionsteps.h"
#include "tests/handlers/windowfixture.h"

#include <QAccessible>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

QList<QAccessible::Event>* g_told = nullptr;

void RecordDescriptionChanges(QAccessibleEvent* event) {
    if (g_told && event->type() == QAccessible::DescriptionChanged && event->object() &&
        event->object()->objectName() == u"txtState"_s)
        g_told->append(event->type());
}

// What AT-SPI reports as the received box's description, or why it could not be read.
QString ReadOverAtSpi(const QString& reader) {
    QProcess read;
    read.start(u"/usr/bin/python3"_s, {reader, u"串口接收数据"_s, u"text"_s});
    if (!read.waitForStarted(30000))
        return u"(reader did not start)"_s;
    // The window answers the reader's questions from this event loop.
    if (!QTest::qWaitFor([&read] { return read.state() == QProcess::NotRunning; }, 90000))
        return u"(reader did not finish)"_s;
    if (read.exitStatus() != QProcess::NormalExit || read.exitCode() != 0)
        return u"(reader failed: "_s + QString::fromUtf8(read.readAllStandardError()) + u')';
    const QString printed = QString::fromUtf8(read.readAllStandardOutput());
    if (!printed.endsWith(u'\n'))
        return u"(reader printed no whole line: "_s + printed + u')';
    return printed.chopped(1);
}

} // namespace

class TestScreenReader : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void toldOncePerChange();
    void readOverAtSpi_data();
    void readOverAtSpi();
    void followsEachReply();

private:
    QString m_reader; // the AT-SPI client script
};

void TestScreenReader::initTestCase() {
    m_reader = qEnvironmentVariable("KV_ATSPI_READER");
    if (m_reader.isEmpty())
        QSKIP("needs a live accessibility bus: run through run-with-atspi.sh");
}

// A listening screen reader hears once that the description changed for each reply shown and
// each request that empties the box (a poll held back by the count check and one on a closed
// port among them), and not for a poll that changes neither.
void TestScreenReader::toldOncePerChange() {
    // Qt's bridge switches accessibility on once it has reached the bus.
    QTRY_VERIFY_WITH_TIMEOUT(QAccessible::isActive(), 60000);
    WindowFixture w;
    w.loadWithPortOpen();
    QList<QAccessible::Event> told;
    g_told = &told;
    const QAccessible::UpdateHandler bridge =
        QAccessible::installUpdateHandler(&RecordDescriptionChanges);
    const auto restore = qScopeGuard([bridge] {
        QAccessible::installUpdateHandler(bridge);
        g_told = nullptr;
    });

    // Each step and whether the received box had news for a screen reader.
    const QList<std::pair<QString, bool>> steps{
        {u"poll"_s, true},
        {u"reply 01 03 02 09 C4 BF 87"_s, true},
        {u"poll stopped by an input check"_s, false},
        {u"address query"_s, true},
        {u"reply 05 03 02 00 05 89 87"_s, true},
        {u"address query"_s, true},
        {u"reply 05 03 02 00 05 89 87"_s, true},
        {u"poll kept silent by the count check"_s, true},
        // The box was empty already; the closed port is news all the same.
        {u"poll on a closed port"_s, true},
    };
    qsizetype expected = 0;
    for (const auto& [step, news] : steps) {
        session::Run(w, step);
        expected += news ? 1 : 0;
        QVERIFY2(told.size() == expected, qPrintable(step));
    }
}

void TestScreenReader::readOverAtSpi_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("names");

    QTest::newRow("bad CRC") << u"01 03 02 09 C4 BF 88"_s << u"CRC 错误"_s;
    QTest::newRow("exception 02") << u"01 83 02 C0 F1 00 00"_s << u"非法数据地址"_s;
    QTest::newRow("address 7 answers a request for 1")
        << u"07 03 02 09 C4 37 87"_s << u"地址 07，与请求的 01 不符"_s;
}

// Each reply answers a poll of one register of device 1.
void TestScreenReader::readOverAtSpi() {
    QFETCH(QString, reply);
    QFETCH(QString, names);
    WindowFixture w;
    QVERIFY(w.showWithPortOpen());
    session::Run(w, u"poll"_s);
    session::Run(w, u"reply "_s + reply);
    const QString inProcess =
        QAccessible::queryAccessibleInterface(w.f.txtState)->text(QAccessible::Description);

    const QString overAtSpi = ReadOverAtSpi(m_reader);
    QVERIFY2(overAtSpi.contains(names), qPrintable(overAtSpi));
    QCOMPARE(overAtSpi, inProcess);
}

// The description a screen reader reads follows each reply on the same window.
void TestScreenReader::followsEachReply() {
    WindowFixture w;
    QVERIFY(w.showWithPortOpen());
    session::Run(w, u"poll"_s);
    session::Run(w, u"reply 01 03 02 09 C4 BF 87"_s);
    const QString first = ReadOverAtSpi(m_reader);
    QVERIFY2(first.contains(u"CRC 正确"_s), qPrintable(first));

    session::Run(w, u"poll"_s);
    session::Run(w, u"reply 01 03 02 09 C4 BF 88"_s);
    const QString second = ReadOverAtSpi(m_reader);
    QVERIFY2(second.contains(u"CRC 错误"_s), qPrintable(second));
}

QTEST_MAIN(TestScreenReader)
#include "tst_screenreader.moc"
