// Find over real pseudo-terminals against the simulated sensor: found at its rate, Cancel
// heard at once, a missing port reported while the others are still searched.

#include "finding/finder.h"
#include "sensorlink/sensorlink.h"
#include "tests/assistant_support/simsensor.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(FoundSensor)

namespace {

const QString kSimPath = QStringLiteral(KV_SIM_PATH);
// Added to each probe's timeout where a reply is expected: a loaded machine may hold the
// simulator back. The timeouts' own arithmetic is tested in tst_linkrequest.
constexpr std::chrono::milliseconds kSlack{300};

} // namespace

class TestFinder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<FoundSensor>(); }
    void findsAtItsRate_data();
    void findsAtItsRate();
    void cancelIsHeardAtOnce();
    void missingPortDoesNotStopTheOthers();
    void severalSensorsOnOneLine_data();
    void severalSensorsOnOneLine();
};

void TestFinder::findsAtItsRate_data() {
    QTest::addColumn<QStringList>("line");
    QTest::newRow("junk at the other rates") << QStringList{
        QStringLiteral("--garble"), QStringLiteral("--delivery"), QStringLiteral("byte")};
    // A junk reply outlasts the adapter's first packet: its rest must not land in the next
    // rate's probe.
    QTest::newRow("junk at the other rates, 16 ms USB packets") << QStringList{
        QStringLiteral("--garble"), QStringLiteral("--delivery"), QStringLiteral("usb16")};
    QTest::newRow("silence at the other rates, 16 ms USB packets")
        << QStringList{QStringLiteral("--delivery"), QStringLiteral("usb16")};
}

void TestFinder::findsAtItsRate() {
    QFETCH(QStringList, line);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(QStringList{QStringLiteral("--steady"), QStringLiteral("--baud"),
                                  QStringLiteral("2400"), QStringLiteral("--address"),
                                  QStringLiteral("9")} +
                      line));
    Finder finder;
    FindOptions options;
    options.extraWait = kSlack;
    QSignalSpy found(&finder, &Finder::found);
    QSignalSpy progress(&finder, &Finder::progress);
    QSignalSpy sent(&finder, &Finder::frameSent);
    QSignalSpy finished(&finder, &Finder::finished);
    finder.start({{QStringLiteral("COM4"), sim.port()}}, options);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(finished.at(0).at(0).toBool(), false);
    QCOMPARE(finder.results().size(), 1);
    const FoundSensor sensor = finder.results().at(0);
    QCOMPARE(sensor.port, QStringLiteral("COM4"));
    QCOMPARE(sensor.baud, 2400);
    QCOMPARE(sensor.address, 9);
    QCOMPARE(sensor.how, FoundHow::Query);
    QCOMPARE(found.size(), 1);
    // 2400 is asked last; the other rates got junk or silence, and no sweep was needed.
    QCOMPARE(sent.size(), 5);
    QCOMPARE(sent.at(0).at(0).toString(), QStringLiteral("COM4"));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toDouble(), 1.0);
}

void TestFinder::cancelIsHeardAtOnce() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QVERIFY(sim.command(QStringLiteral("fault silent")).startsWith(QLatin1String("ok")));
    Finder finder;
    QSignalSpy sweep(&finder, &Finder::sweepStarted);
    QSignalSpy sent(&finder, &Finder::frameSent);
    QSignalSpy finished(&finder, &Finder::finished);
    FindOptions options;
    options.extraWait = std::chrono::milliseconds{1000}; // each probe would wait over 1 s
    finder.start({{QStringLiteral("COM1"), sim.port()}}, options);
    QTRY_COMPARE_WITH_TIMEOUT(sweep.size(), 1, 60000);
    QTRY_VERIFY_WITH_TIMEOUT(sent.size() >= 5, 30000);
    QElapsedTimer clock;
    clock.start();
    finder.cancel();
    qInfo("cancel answered in %lld ms", clock.elapsed());
    // Answered before cancel() returned, not at the probe's timeout.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(!finder.running());
    const auto sentAtCancel = sent.size();
    QTest::qWait(500);
    QCOMPARE(sent.size(), sentAtCancel);
    // The port is free again at once.
    SensorLink link;
    QVERIFY2(link.open(sim.port(), 9600), qPrintable(link.errorText()));
}

void TestFinder::missingPortDoesNotStopTheOthers() {
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--steady"), QStringLiteral("--baud"), QStringLiteral("9600")}));
    Finder finder;
    QSignalSpy problems(&finder, &Finder::portProblem);
    QSignalSpy finished(&finder, &Finder::finished);
    finder.start({{QStringLiteral("/dev/kv4627s-gone"), QStringLiteral("/dev/kv4627s-gone")},
                  {QStringLiteral("COM7"), QString()},
                  {QStringLiteral("COM2"), sim.port()}},
                 FindOptions{kFindRates, FindOptions::Sweep::WhereUnclear, 1, 247, kSlack});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QCOMPARE(problems.size(), 2);
    QCOMPARE(problems.at(0).at(0).toString(), QStringLiteral("/dev/kv4627s-gone"));
    QVERIFY(problems.at(0).at(1).toString().contains(QLatin1String("no such port")));
    QCOMPARE(problems.at(1).at(0).toString(), QStringLiteral("COM7"));
    QCOMPARE(finder.results().size(), 1);
    QCOMPARE(finder.results().at(0).port, QStringLiteral("COM2"));
}

void TestFinder::severalSensorsOnOneLine_data() {
    QTest::addColumn<QStringList>("line");
    QTest::addColumn<QList<int>>("sweepRates");
    QTest::addColumn<QStringList>("found"); // "RATE ADDRESS HOW"

    // The clean reply at 9600 says nothing of the collision at 19200.
    QTest::newRow("1 at 9600, 5 and 6 at 19200: 19200 swept as well")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5,6"),
                       QStringLiteral("--baud"), QStringLiteral("9600,19200,19200")}
        << QList<int>{19200}
        << QStringList{QStringLiteral("9600 1 query"), QStringLiteral("19200 5 sweep"),
                       QStringLiteral("19200 6 sweep")};
    // 7 answers the query well after 3 has finished: two clean replies one after the other.
    QTest::newRow("3 and 7 at 9600 one after the other: swept")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--turnaround"), QStringLiteral("2,30")}
        << kFindRates
        << QStringList{QStringLiteral("9600 3 sweep"), QStringLiteral("9600 7 sweep")};
}

void TestFinder::severalSensorsOnOneLine() {
    QFETCH(QStringList, line);
    QFETCH(QList<int>, sweepRates);
    QFETCH(QStringList, found);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(QStringList{QStringLiteral("--steady")} + line));
    Finder finder;
    QSignalSpy sweep(&finder, &Finder::sweepStarted);
    QSignalSpy several(&finder, &Finder::severalSensors);
    QSignalSpy finished(&finder, &Finder::finished);
    FindOptions options;
    options.extraWait = kSlack;
    options.lastAddress = 8; // the sensors are there; the rest of the sweep proves nothing more
    finder.start({{QStringLiteral("COM1"), sim.port()}}, options);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 120000);
    QStringList results;
    for (const FoundSensor& sensor : finder.results())
        results << QStringLiteral("%1 %2 %3")
                       .arg(sensor.baud)
                       .arg(sensor.address)
                       .arg(FoundHowText(sensor));
    QCOMPARE(results, found);
    QCOMPARE(sweep.size(), 1);
    QCOMPARE(sweep.at(0).at(1).value<QList<int>>(), sweepRates);
    QCOMPARE(several.size(), 1);
    QCOMPARE(several.at(0).at(1).toInt(), int(found.size()));
}

QTEST_GUILESS_MAIN(TestFinder)
#include "tst_finder.moc"
