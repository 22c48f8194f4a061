#include "calibration/offset.h"
#include "calibration/stability.h"
#include "calibration/verdict.h"

#include <QTest>
#include <cmath>
#include <numbers>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

// A run of readings every stepMs from t = 0 to t = seconds. The value at t seconds is
// base + slope·t/60 + (even second ? +wobble : -wobble), plus step·(1 - e^(-t/tau)) for a
// sensor following a change of its surroundings at t = 0 with the time constant tau, plus
// gaussian noise of deviation noise from a fixed seed; the seconds in [gapFrom, gapTo) are
// missed replies.
struct Series {
    int seconds = 300;
    qint64 stepMs = 1000;
    double base = 25.0;
    double slopePerMinute = 0.0;
    double wobble = 0.0;
    double step = 0.0;
    double tauSeconds = 1.0;
    double noise = 0.0;
    unsigned seed = 1;
    int gapFrom = -1;
    int gapTo = -1;
};

// A standard normal number by Box and Muller over the Mersenne twister, whose sequence the
// standard fixes: the same readings from every standard library.
double Gauss(std::mt19937& random) {
    const double u1 = (static_cast<double>(random()) + 1.0) / 4294967297.0;
    const double u2 = static_cast<double>(random()) / 4294967296.0;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
}

QList<Sample> Readings(const Series& s) {
    std::mt19937 random(s.seed);
    QList<Sample> samples;
    for (qint64 ms = 0; ms <= s.seconds * kSecond; ms += s.stepMs) {
        const double t = static_cast<double>(ms) / 1000.0;
        const qint64 second = ms / kSecond;
        Sample sample;
        sample.atMs = ms;
        sample.good = !(second >= s.gapFrom && second < s.gapTo);
        sample.value = s.base + s.slopePerMinute * t / 60.0 +
                       (second % 2 == 0 ? s.wobble : -s.wobble) +
                       s.step * (1.0 - std::exp(-t / s.tauSeconds)) + s.noise * Gauss(random);
        samples.append(sample);
    }
    return samples;
}

StabilityCriteria FiveMinutes(double tolerance) {
    return {tolerance, 5 * kMinute, DefaultMaxGap(5 * kMinute, kSecond)};
}

} // namespace

Q_DECLARE_METATYPE(Series)
Q_DECLARE_METATYPE(OffsetProposal::Refusal)
Q_DECLARE_METATYPE(Verdict)

class TestCalibration : public QObject {
    Q_OBJECT

private slots:
    void stability_data();
    void stability();
    void trendDecides_data();
    void trendDecides();
    void slowApproach();
    void statisticsOfAKnownWindow();
    void offset_data();
    void offset();
    void verdict_data();
    void verdict();
    void secondPoint_data();
    void secondPoint();
};

void TestCalibration::stability_data() {
    QTest::addColumn<Series>("series");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<bool>("stable");
    QTest::addColumn<qint64>("msLeft");
    QTest::addColumn<int>("missed");
    QTest::addColumn<double>("slopePerMinute");

    const qint64 five = 5 * kMinute;
    QTest::newRow("steady for the whole window is stable")
        << Series{} << five << 0.1 << true << qint64(0) << 0 << 0.0;
    QTest::newRow("steady but watched for one minute only counts down four")
        << Series{.seconds = 60} << qint64(60 * kSecond) << 0.1 << false << 4 * kMinute << 0 << 0.0;
    // Held still from now on, the last 0.1 of the drift would fill the window after 4:00, but
    // the line through the window would still rise by more than 0.05 until 4:01.26.
    QTest::newRow("a slope of 0.1 per minute spans 0.5 over five minutes: not stable")
        << Series{.slopePerMinute = 0.1} << five << 0.1 << false << qint64(241260) << 0 << 0.1;
    QTest::newRow("the same drift fits a spread of 0.5 but moves twice the 0.25 allowed")
        << Series{.slopePerMinute = 0.1} << five << 0.5 << false << 150 * kSecond << 0 << 0.1;
    QTest::newRow("the same drift passes a tolerance of 1.0")
        << Series{.slopePerMinute = 0.1} << five << 1.0 << true << qint64(0) << 0 << 0.1;
    QTest::newRow("noise of ±0.04 stays within 0.1")
        << Series{.wobble = 0.04} << five << 0.1 << true << qint64(0) << 0 << 0.0;
    QTest::newRow("noise of ±0.06 spans 0.12: never stable, the wait stays whole")
        << Series{.wobble = 0.06} << five << 0.1 << false << five << 0 << 0.0;
    QTest::newRow("three missed replies are a gap the window bridges")
        << Series{.gapFrom = 100, .gapTo = 103} << five << 0.1 << true << qint64(0) << 3 << 0.0;
    QTest::newRow("a minute of silence restarts the wait after it")
        << Series{.gapFrom = 100, .gapTo = 160} << five << 0.1 << false << 160 * kSecond << 60
        << 0.0;
    QTest::newRow("a sensor silent for the last minute is not stable")
        << Series{.gapFrom = 240, .gapTo = 301} << five << 0.1 << false << five << 61 << 0.0;
}

void TestCalibration::stability() {
    QFETCH(Series, series);
    QFETCH(qint64, now);
    QFETCH(double, tolerance);

    const Stability result = AssessStability(Readings(series), now, FiveMinutes(tolerance));
    QTEST(result.stable, "stable");
    // The wait for a trend is worked out to the millisecond; the sums' last bits may move it
    // by one.
    QFETCH(qint64, msLeft);
    QVERIFY2(std::abs(result.msLeft - msLeft) <= 1, qPrintable(QString::number(result.msLeft)));
    QTEST(result.statistics.missed, "missed");
    QFETCH(double, slopePerMinute);
    QVERIFY2(std::fabs(result.statistics.slopePerMinute - slopePerMinute) < 1e-3,
             qPrintable(QString::number(result.statistics.slopePerMinute)));
}

// Every row's spread fits the tolerance of 0.1 °C, so what the line through the window does
// decides alone: it may move by half the tolerance.
void TestCalibration::trendDecides_data() {
    QTest::addColumn<Series>("series");
    QTest::addColumn<bool>("stable");

    QTest::newRow("rises 0.048 over the window: stable")
        << Series{.slopePerMinute = 0.0096} << true;
    QTest::newRow("rises 0.052 over the window: still moving")
        << Series{.slopePerMinute = 0.0104} << false;
    QTest::newRow("falls 0.052 over the window: still moving")
        << Series{.slopePerMinute = -0.0104} << false;
    // Readings every 100 ms: 3001 of them.
    QTest::newRow("rises 0.045 under noise of 0.005 at 100 ms: stable")
        << Series{.stepMs = 100, .slopePerMinute = 0.009, .noise = 0.005} << true;
    QTest::newRow("rises 0.055 under noise of 0.005 at 100 ms: still moving")
        << Series{.stepMs = 100, .slopePerMinute = 0.011, .noise = 0.005} << false;
    // This seed's first and last readings differ by 0.055: a trend read off the window's
    // ends would call it moving; the line through all 3001 readings barely tilts.
    QTest::newRow("level under noise of 0.013 at 100 ms: stable")
        << Series{.stepMs = 100, .noise = 0.013, .seed = 829} << true;
}

void TestCalibration::trendDecides() {
    QFETCH(Series, series);
    const QList<Sample> samples = Readings(series);
    const Stability result = AssessStability(samples, 5 * kMinute, FiveMinutes(0.1));
    QVERIFY2(result.statistics.spread <= 0.1,
             qPrintable(u"spread %1"_s.arg(result.statistics.spread)));
    QTEST(result.stable, "stable");
    QCOMPARE(result.moving, !result.stable);
    QCOMPARE(result.msLeft > 0, !result.stable);
    QVERIFY2(std::fabs(result.trend - result.statistics.slopePerMinute * 5.0) < 1e-12,
             qPrintable(QString::number(result.trend)));
}

// A sensor creeping from 20 towards 30 °C with a time constant of half an hour, read once a
// second, judged over five minutes at 0.1 °C. Its spread fits the tolerance after 5216 s,
// still 0.55 °C short: an offset computed then would be that far off.
void TestCalibration::slowApproach() {
    const Series series{.seconds = 2 * 3600, .base = 20.0, .step = 10.0, .tauSeconds = 1800.0};
    const QList<Sample> samples = Readings(series);
    const StabilityCriteria criteria = FiveMinutes(0.1);

    qint64 spreadFits = -1;
    qint64 stableFrom = -1;
    for (qint64 now = 5 * kMinute; now <= series.seconds * kSecond && stableFrom < 0;
         now += kSecond) {
        const Stability s = AssessStability(samples, now, criteria);
        if (spreadFits < 0 && s.statistics.spread <= criteria.tolerance)
            spreadFits = now;
        if (s.stable)
            stableFrom = now;
        else
            QVERIFY2(s.msLeft > 0, qPrintable(u"no wait left at %1 s"_s.arg(now / kSecond)));
    }
    QVERIFY(spreadFits > 0);
    QVERIFY(stableFrom > 0);
    const double shortAtSpread = 30.0 - samples[spreadFits / kSecond].value;
    const double shortAtStable = 30.0 - samples[stableFrom / kSecond].value;
    QVERIFY2(shortAtSpread > 0.5, qPrintable(QString::number(shortAtSpread)));

    const Stability atSpread = AssessStability(samples, spreadFits, criteria);
    QVERIFY2(
        !atSpread.stable,
        qPrintable(u"stable at %1 s, %2 °C short"_s.arg(spreadFits / kSecond).arg(shortAtSpread)));
    QVERIFY(atSpread.moving);
    // The line through the window is the readings' slope near its middle, 0.10 over five
    // minutes.
    QVERIFY2(std::fabs(atSpread.trend - 0.1) < 0.005, qPrintable(QString::number(atSpread.trend)));
    // Stable once the approach slows to 0.05 over the window: about twenty minutes later, and
    // half as far short.
    QVERIFY2(stableFrom - spreadFits > 15 * kMinute,
             qPrintable(QString::number((stableFrom - spreadFits) / kSecond)));
    QVERIFY2(shortAtStable < 0.3, qPrintable(QString::number(shortAtStable)));
}

// Worked by hand: 20, 21, missed, 23 at 0, 30, 60, 90 s.
void TestCalibration::statisticsOfAKnownWindow() {
    const QList<Sample> samples{{0, 20.0, true},
                                {30 * kSecond, 21.0, true},
                                {60 * kSecond, 0.0, false},
                                {90 * kSecond, 23.0, true}};
    const WindowStatistics s = Statistics(samples);
    QCOMPARE(s.count, 3);
    QCOMPARE(s.missed, 1);
    QCOMPARE(s.mean, 64.0 / 3.0);
    QCOMPARE(s.minimum, 20.0);
    QCOMPARE(s.maximum, 23.0);
    QCOMPARE(s.spread, 3.0);
    // Deviations from the mean: -4/3, -1/3, 5/3; squares 42/9 over two.
    QVERIFY(std::fabs(s.deviation - std::sqrt(42.0 / 18.0)) < 1e-12);
    // At 0, 0.5 and 1.5 min, t̄ = 2/3: Σt'y' = 8/9 + 1/18 + 25/18 = 7/3, Σt'² = 7/6: 2 per minute.
    QVERIFY(std::fabs(s.slopePerMinute - 2.0) < 1e-12);
}

void TestCalibration::offset_data() {
    QTest::addColumn<double>("current");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("asFound");
    QTest::addColumn<OffsetProposal::Refusal>("refusal");
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("hundredths");

    using R = OffsetProposal::Refusal;
    QTest::newRow("reads 0.8 high: the offset goes down by 0.8")
        << 0.0 << 25.0 << 25.8 << R::None << -0.8 << -80;
    QTest::newRow("the correction adds to the offset already set")
        << 1.5 << 50.0 << 48.25 << R::None << 3.25 << 325;
    QTest::newRow("a half hundredth rounds away from zero upward")
        << 0.0 << 20.0 << 19.995 << R::None << 0.01 << 1;
    QTest::newRow("a half hundredth rounds away from zero downward")
        << 0.0 << 19.995 << 20.0 << R::None << -0.01 << -1;
    QTest::newRow("below half a hundredth rounds to zero")
        << 0.0 << 20.0 << 19.996 << R::None << 0.0 << 0;
    QTest::newRow("0.1 + 0.2 is 0.30, not 0.30000000000000004")
        << 0.1 << 0.2 << 0.0 << R::None << 0.3 << 30;
    QTest::newRow("25.29 against 25.00: 29 hundredths, rounded not truncated")
        << 0.0 << 25.29 << 25.0 << R::None << 0.29 << 29;
    QTest::newRow("exactly 10 may be written") << 9.0 << 21.0 << 20.0 << R::None << 10.0 << 1000;
    QTest::newRow("exactly -10 may be written")
        << -9.5 << 20.0 << 20.5 << R::None << -10.0 << -1000;
    QTest::newRow("10.01 is refused") << 9.0 << 21.01 << 20.0 << R::OutOfRange << 10.01 << 0;
    QTest::newRow("-12 is refused") << -2.0 << 10.0 << 20.0 << R::OutOfRange << -12.0 << 0;
    QTest::newRow("an infinite reference is refused")
        << 0.0 << qInf() << 20.0 << R::NotANumber << 0.0 << 0;
    QTest::newRow("a reading that is no number is refused")
        << 0.0 << 20.0 << qQNaN() << R::NotANumber << 0.0 << 0;
}

void TestCalibration::offset() {
    QFETCH(double, current);
    QFETCH(double, reference);
    QFETCH(double, asFound);
    const OffsetProposal p = ProposeOffset(current, reference, asFound);
    QTEST(p.refusal, "refusal");
    QTEST(p.offset, "offset");
    QTEST(p.hundredths, "hundredths");
}

void TestCalibration::verdict_data() {
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("asFound");
    QTest::addColumn<double>("asLeft");
    QTest::addColumn<Verdict>("verdict");

    QTest::newRow("0.8 off, 0.03 after: pass") << 25.0 << 25.8 << 25.03 << Verdict::Pass;
    QTest::newRow("exactly on the tolerance: pass") << 25.0 << 25.8 << 24.9 << Verdict::Pass;
    QTest::newRow("closer but still 0.3 off: fail") << 25.0 << 25.8 << 25.3 << Verdict::Fail;
    QTest::newRow("the offset acted the wrong way: 1.6 off now")
        << 25.0 << 25.8 << 26.6 << Verdict::MovedAway;
    QTest::newRow("overshot past the reference by more than before")
        << 25.0 << 25.2 << 24.7 << Verdict::MovedAway;
    QTest::newRow("overshot, but less than before: fail") << 25.0 << 25.8 << 24.7 << Verdict::Fail;
    QTest::newRow("overshot exactly as far as before: fail, not moved away")
        << 25.0 << 25.8 << 24.2 << Verdict::Fail;
    QTest::newRow("overshot a hundredth further than before: moved away")
        << 25.0 << 25.8 << 24.19 << Verdict::MovedAway;
}

void TestCalibration::verdict() {
    QFETCH(double, reference);
    QFETCH(double, asFound);
    QFETCH(double, asLeft);
    QTEST(JudgeAsLeft(reference, asFound, asLeft, 0.1), "verdict");
}

void TestCalibration::secondPoint_data() {
    QTest::addColumn<double>("secondReference");
    QTest::addColumn<double>("secondReading");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("slopeError");
    QTest::addColumn<double>("gain");

    // The first point: reference 25.0, reading 25.0 after the offset.
    QTest::newRow("a true sensor agrees at 35 too") << 35.0 << 35.05 << true << false << 1.005;
    QTest::newRow("reads 2 % steep: 0.2 off at 35, a slope error")
        << 35.0 << 35.2 << true << true << 1.02;
    QTest::newRow("below the first point works the same way")
        << 15.0 << 14.8 << true << true << 1.02;
    QTest::newRow("points 0.5 apart cannot tell a slope") << 25.5 << 25.9 << false << false << 1.0;
}

void TestCalibration::secondPoint() {
    QFETCH(double, secondReference);
    QFETCH(double, secondReading);
    const auto check = CheckSecondPoint(25.0, 25.0, secondReference, secondReading, 0.1);
    QTEST(check.has_value(), "checked");
    if (!check)
        return;
    QTEST(check->slopeError, "slopeError");
    QFETCH(double, gain);
    QVERIFY2(std::fabs(check->gain - gain) < 1e-9, qPrintable(QString::number(check->gain)));
}

QTEST_APPLESS_MAIN(TestCalibration)
#include "tst_calibration.moc"
