// The settling prediction over synthetic approaches read once a second as the sensor reports
// them (hundredths, gaussian noise): where it ends, when it is within the tolerance, when the
// stable call comes, and when the readings cannot tell yet.

#include "calibration/settlingfit.h"
#include "calibration/stability.h"

#include <QRandomGenerator>
#include <QTest>

#include <cmath>

Q_DECLARE_METATYPE(SettlingPrediction::Verdict)

namespace {

using Verdict = SettlingPrediction::Verdict;

// A reading that holds at `from` until stepAtS, then heads for `to` with time constant tauS.
struct Curve {
    double from = 25.0;
    double to = 35.0;
    double tauS = 60.0;
    double stepAtS = 0.0;
    double noise = 0.0;
    int missEvery = 0; // every n-th reply missed; 0: none

    double trueValue(double t) const {
        return t < stepAtS ? from : to + (from - to) * std::exp(-(t - stepAtS) / tauS);
    }
    // Seconds from the step until the curve stays within tolerance of `to`.
    double withinS(double tolerance) const {
        return std::fabs(to - from) <= tolerance
                   ? 0.0
                   : tauS * std::log(std::fabs(to - from) / tolerance);
    }
    QList<Sample> readings(int seconds, quint32 seed = 4627) const {
        QRandomGenerator random(seed);
        QList<Sample> samples;
        for (int s = 0; s <= seconds; ++s) {
            // Box-Muller: the noise the simulator adds, then the sensor's rounding.
            const double u1 = 1.0 - random.generateDouble();
            const double u2 = random.generateDouble();
            const double n = noise * std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
            Sample sample;
            sample.atMs = qint64{s} * 1000;
            sample.value = std::round((trueValue(s) + n) * 100.0) / 100.0;
            sample.good = missEvery == 0 || s % missEvery != missEvery - 1;
            samples.append(sample);
        }
        return samples;
    }
};

StabilityCriteria Criteria(double tolerance) {
    StabilityCriteria criteria;
    criteria.tolerance = tolerance;
    criteria.windowMs = 5 * 60 * 1000;
    criteria.maxGapMs = 30 * 1000;
    return criteria;
}

// The first second at which the stable call really comes over the curve's readings.
qint64 FirstStableMs(const QList<Sample>& samples, const StabilityCriteria& criteria) {
    for (qsizetype i = 0; i < samples.size(); ++i) {
        if (AssessStability(samples.first(i + 1), samples.at(i).atMs, criteria).stable)
            return samples.at(i).atMs;
    }
    return -1;
}

} // namespace

class TestSettlingFit : public QObject {
    Q_OBJECT

private slots:
    void approaches_data();
    void approaches();
    void predictsTheStableCall_data();
    void predictsTheStableCall();
};

void TestSettlingFit::approaches_data() {
    QTest::addColumn<Curve>("curve");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("seconds"); // of readings so far
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<double>("finalError"); // allowed, when predicted

    const Curve t10{25, 35, 10, 0, 0.01, 0};
    const Curve t60{25, 35, 60, 0, 0.01, 0};
    const Curve t600{25, 35, 600, 0, 0.01, 0};
    QTest::newRow("τ 10 s, settled after 2 min") << t10 << 0.1 << 120 << Verdict::Predicted << 0.02;
    QTest::newRow("τ 60 s, 3 τ in") << t60 << 0.1 << 180 << Verdict::Predicted << 0.03;
    QTest::newRow("τ 60 s, every third reply missed")
        << Curve{25, 35, 60, 0, 0.01, 3} << 0.1 << 180 << Verdict::Predicted << 0.03;
    QTest::newRow("τ 10 min, 1 τ in") << t600 << 0.1 << 600 << Verdict::Predicted << 0.025;
    QTest::newRow("τ 10 min, 1 min in: too early") << t600 << 0.1 << 60 << Verdict::TooEarly << 0.0;
    QTest::newRow("humidity falling, τ 2 min, noise 0.1 %RH")
        << Curve{70, 40, 120, 0, 0.1, 0} << 0.5 << 360 << Verdict::Predicted << 0.12;
    QTest::newRow("flat line") << Curve{25, 25, 60, 0, 0.01, 0} << 0.1 << 300 << Verdict::Predicted
                               << 0.01;
    QTest::newRow("step in the middle")
        << Curve{25, 35, 30, 300, 0.01, 0} << 0.1 << 600 << Verdict::Predicted << 0.02;
    QTest::newRow("step seconds ago")
        << Curve{25, 35, 30, 290, 0.01, 0} << 0.1 << 300 << Verdict::TooRough << 0.0;
    QTest::newRow("noise beyond the tolerance")
        << Curve{25, 35, 60, 0, 0.3, 0} << 0.1 << 300 << Verdict::TooRough << 0.0;
    QTest::newRow("five seconds of readings") << t60 << 0.1 << 5 << Verdict::TooFewReadings << 0.0;
}

// A prediction only when the readings can carry it, and then final near where the curve ends
// and the time within the tolerance near the curve's own.
void TestSettlingFit::approaches() {
    QFETCH(Curve, curve);
    QFETCH(double, tolerance);
    QFETCH(int, seconds);
    QFETCH(Verdict, verdict);
    QFETCH(double, finalError);

    const SettlingPrediction p =
        PredictSettling(curve.readings(seconds), qint64{seconds} * 1000, Criteria(tolerance));
    const QString seen = QStringLiteral("verdict %1 final %2 ± %3 τ %4 s rms %5 from %6 s")
                             .arg(static_cast<int>(p.verdict))
                             .arg(p.finalValue, 0, 'f', 3)
                             .arg(p.uncertainty, 0, 'f', 3)
                             .arg(p.tauSeconds, 0, 'f', 1)
                             .arg(p.residualRms, 0, 'f', 3)
                             .arg(static_cast<double>(p.fromMs) / 1000.0);
    QVERIFY2(p.verdict == verdict, qPrintable(seen));
    if (!p.good())
        return;
    QVERIFY2(std::fabs(p.finalValue - curve.to) <= finalError, qPrintable(seen));

    const double withinS = curve.stepAtS + curve.withinS(tolerance);
    const double predictedS = static_cast<double>(p.withinAtMs) / 1000.0;
    QCOMPARE(p.within, withinS <= seconds);
    if (withinS > seconds)
        QVERIFY2(
            std::fabs(predictedS - withinS) <= std::max(10.0, 0.1 * withinS),
            qPrintable(
                seen +
                QStringLiteral(" within at %1 s, the curve's %2 s").arg(predictedS).arg(withinS)));
}

void TestSettlingFit::predictsTheStableCall_data() {
    QTest::addColumn<Curve>("curve");
    QTest::addColumn<int>("seconds");
    QTest::newRow("τ 30 s, 2 min in") << Curve{25, 35, 30, 0, 0.01, 0} << 120;
    QTest::newRow("τ 2 min, 5 min in") << Curve{25, 35, 120, 0, 0.01, 0} << 300;
    QTest::newRow("τ 10 min, 15 min in") << Curve{25, 35, 600, 0, 0.01, 0} << 900;
}

// The stable call, made by the same criteria over the readings still to come, comes close to
// when the prediction said it would.
void TestSettlingFit::predictsTheStableCall() {
    QFETCH(Curve, curve);
    QFETCH(int, seconds);
    const StabilityCriteria criteria = Criteria(0.1);
    const QList<Sample> all = curve.readings(static_cast<int>(8 * curve.tauS) + 600);
    const SettlingPrediction p =
        PredictSettling(all.first(seconds + 1), qint64{seconds} * 1000, criteria);
    QVERIFY(p.good());
    QVERIFY(p.stableAtMs);
    const qint64 real = FirstStableMs(all, criteria);
    QVERIFY(real > 0);
    QVERIFY2(std::llabs(*p.stableAtMs - real) <= std::max<qint64>(20000, real / 10),
             qPrintable(QStringLiteral("predicted %1 s, came at %2 s")
                            .arg(*p.stableAtMs / 1000)
                            .arg(real / 1000)));
}

QTEST_APPLESS_MAIN(TestSettlingFit)
#include "tst_settlingfit.moc"
