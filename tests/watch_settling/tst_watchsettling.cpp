// Watch over the real link to the simulated sensor, whose temperature follows a change of its
// surroundings with a time constant: judged by the spread alone, a sensor still creeping was
// called stable 0.6 °C short of its value. Scaled down from a time constant of 30 minutes and
// a 300 s window to 30 s and 5 s, so the whole approach takes under a minute.
#include "assistantwindow/watchsession.h"
#include "sensorlink/sensorlink.h"
#include "tests/assistant_support/simsensor.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPatience = 120000; // ms: a loaded machine polls late, the sensor's clock does not

} // namespace

class TestWatchSettling : public QObject {
    Q_OBJECT

private slots:
    void aCreepingSensorIsNotStableUntilItSlows();
};

void TestWatchSettling::aCreepingSensorIsNotStableUntilItSlows() {
    SimSensor sim(QStringLiteral(KV_SIM_PATH));
    QVERIFY(sim.start(
        {u"--steady"_s, u"--baud"_s, u"9600"_s, u"--temp"_s, u"20"_s, u"--tau"_s, u"30"_s}));
    SensorLink link;
    WatchSession watch(&link);
    WatchCriteria criteria;
    criteria.windowMs = 5000;
    criteria.temperatureSpread = 0.1;
    watch.setCriteria(criteria);
    QVERIFY(watch.start({sim.port(), sim.port(), 9600, 1}, std::chrono::milliseconds(200)));
    QTRY_VERIFY_WITH_TIMEOUT(watch.stability(Quantity::Temperature).stable, kPatience);

    // One degree up. The window's spread fits 0.1 after about 18 s, 0.55 °C short, while the
    // line through it still rises by 0.1; that slows to 0.05 after about 39 s, 0.28 °C short.
    QVERIFY(sim.command(u"set temp 21"_s).startsWith(u"ok"_s));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const WindowStatistics w = watch.stability(Quantity::Temperature).statistics;
            return w.minimum > 20.3 && w.spread <= criteria.temperatureSpread;
        }(),
        kPatience);
    // A second on, the spread has fitted over the whole window, with the reading before it.
    QTest::qWait(1000);
    const Stability atSpread = watch.stability(Quantity::Temperature);
    const double shortAtSpread = 21.0 - watch.lastReading()->temperature / 100.0;
    QVERIFY2(!atSpread.stable, qPrintable(u"stable %1 °C short"_s.arg(shortAtSpread)));
    QVERIFY(atSpread.moving);
    QVERIFY(atSpread.msLeft > 0);

    // Once a second the sensor measures anew: over a 5 s window the line through the steps
    // tilts a little more or less with where they fall, so stable comes some seconds early or
    // late; well nearer all the same.
    QTRY_VERIFY_WITH_TIMEOUT(watch.stability(Quantity::Temperature).stable, kPatience);
    const double shortAtStable = 21.0 - watch.lastReading()->temperature / 100.0;
    QVERIFY2(shortAtStable < shortAtSpread - 0.1,
             qPrintable(u"%1 °C short when stable, %2 when the spread fitted"_s.arg(shortAtStable)
                            .arg(shortAtSpread)));
    qInfo("short by %.2f °C when the spread fitted, %.2f °C when stable", shortAtSpread,
          shortAtStable);
}

QTEST_GUILESS_MAIN(TestWatchSettling)
#include "tst_watchsettling.moc"
