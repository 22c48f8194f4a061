#include "bench/settlingscenario.h"

#include "bench/console.h"
#include "bench/sensorprocess.h"
#include "calibrating/chamberwatchsession.h"
#include "calibration/settlingfit.h"
#include "calibration/stability.h"
#include "sensorlink/sensorlink.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <random>

using namespace Qt::StringLiterals;

namespace {

constexpr double kFrom = 25.0;
constexpr double kTo = 35.0;
constexpr double kTolerance = 0.1;
constexpr double kNoise = 0.01; // the simulator's --noise-temp
// As the watch refits: every few seconds, not every round.
constexpr qint64 kFitEveryMs = ChamberWatchSession::kPredictEveryMs;

// What one approach showed: when the prediction first spoke and how right it was, and when
// the stable call came. Times in seconds from the step; -1 when it never happened.
struct Approach {
    double firstS = -1;
    double errorFirst = 0;   // predicted final − the value it settles at
    double errorAtTau = NAN; // the same from the first prediction at or after one τ
    double predictedStableFirstS = -1;
    double predictedStableAtTauS = -1;
    double stableS = -1;
};

StabilityCriteria Criteria(qint64 windowMs) {
    StabilityCriteria criteria;
    criteria.tolerance = kTolerance;
    criteria.windowMs = windowMs;
    criteria.maxGapMs = DefaultMaxGap(windowMs, 1000);
    return criteria;
}

// Takes one prediction made tMs after the step into the approach's figures.
void Note(Approach& a, const SettlingPrediction& p, qint64 tMs, qint64 stepMs, double tauS) {
    if (!p.good())
        return;
    const double t = static_cast<double>(tMs - stepMs) / 1000.0;
    const double stable =
        p.stableAtMs ? static_cast<double>(*p.stableAtMs - stepMs) / 1000.0 : -1.0;
    if (a.firstS < 0) {
        a.firstS = t;
        a.errorFirst = p.finalValue - kTo;
        a.predictedStableFirstS = stable;
    }
    if (std::isnan(a.errorAtTau) && t >= tauS) {
        a.errorAtTau = p.finalValue - kTo;
        a.predictedStableAtTauS = stable;
    }
}

// The simulator's law in simulated time: the reading of measuring second n is the true value
// at its start plus that second's noise, in hundredths; the watch asks 0.3 s into each second.
Approach SimulatedApproach(double tauS, qint64 windowMs, unsigned seed) {
    const StabilityCriteria criteria = Criteria(windowMs);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, kNoise);
    QList<Sample> samples;
    Approach a;
    const auto horizon = static_cast<int>(12 * tauS + static_cast<double>(windowMs) / 1000 + 120);
    for (int s = 0; s <= horizon; ++s) {
        const double value = kTo + (kFrom - kTo) * std::exp(-s / tauS) + noise(random);
        const qint64 atMs = qint64{s} * 1000 + 300;
        samples.append({atMs, std::round(value * 100.0) / 100.0, true});
        if (atMs % kFitEveryMs == 300 % kFitEveryMs)
            Note(a, PredictSettling(samples, atMs, criteria), atMs, 0, tauS);
        if (a.stableS < 0 && AssessStability(samples, atMs, criteria).stable)
            a.stableS = static_cast<double>(atMs) / 1000.0;
        if (a.stableS >= 0 && !std::isnan(a.errorAtTau))
            break;
    }
    return a;
}

// The same approach on the real simulator through the watch, in real time: sensor 1 with
// 10 s, sensor 2 with 30 s, "set temp 35" and the windows started afresh at the step.
std::vector<Approach> RealApproaches(const Options& o, const std::string& scratch,
                                     const std::vector<double>& taus, qint64 windowMs) {
    std::vector<Approach> approaches(taus.size());
    QStringList addresses;
    QStringList tauList;
    for (std::size_t i = 0; i < taus.size(); ++i) {
        addresses.append(QString::number(i + 1));
        tauList.append(QString::number(taus[i]));
    }
    SensorProcess sensor;
    if (!sensor.start(o.sim, scratch + "/settling-sim.log",
                      {"--address", addresses.join(u',').toStdString(), "--tau",
                       tauList.join(u',').toStdString(), "--temp", "25", "--noise-temp", "0.01",
                       "--noise-hum", "0.05", "--seed", "4627"}))
        fail(u"the simulator did not start"_s);
    SensorLink link;
    if (!link.open(QString::fromStdString(sensor.pty()), 9600))
        fail(u"cannot open the simulated line: "_s + link.errorText());
    ChamberWatchSession session(&link);
    QElapsedTimer clock;
    clock.start();
    session.setClock([&clock] { return clock.elapsed(); });
    ChamberCriteria criteria;
    criteria.windowMs = windowMs;
    criteria.temperatureTolerance = kTolerance;
    session.setCriteria(criteria);
    QList<std::uint8_t> polled;
    for (std::size_t i = 0; i < taus.size(); ++i)
        polled.append(static_cast<std::uint8_t>(i + 1));
    if (!session.start(9600, polled, std::chrono::milliseconds(1000)))
        fail(u"the watch did not start"_s);

    QEventLoop loop;
    qint64 stepMs = -1;
    QTimer::singleShot(3000, &loop, [&] {
        if (!sensor.command("set temp 35"))
            fail(u"the simulator refused set temp"_s);
        session.restartStability();
        stepMs = clock.elapsed();
    });
    QObject::connect(&session, &ChamberWatch::roundDone, &loop, [&] {
        if (stepMs < 0)
            return;
        bool all = true;
        for (std::size_t i = 0; i < taus.size(); ++i) {
            const auto address = static_cast<std::uint8_t>(i + 1);
            Approach& a = approaches[i];
            Note(a, session.prediction(address, Quantity::Temperature), session.judgedAtMs(),
                 stepMs, taus[i]);
            if (a.stableS < 0 && session.stability(address, Quantity::Temperature).stable)
                a.stableS = static_cast<double>(session.judgedAtMs() - stepMs) / 1000.0;
            all = all && a.stableS >= 0 && !std::isnan(a.errorAtTau);
        }
        if (all)
            loop.quit();
    });
    const double longest = *std::max_element(taus.begin(), taus.end());
    QTimer::singleShot(
        static_cast<int>(3000 + 1000 * (8 * longest + 120) + static_cast<double>(windowMs)), &loop,
        &QEventLoop::quit);
    loop.exec();
    session.stop();
    link.close();
    sensor.stop();
    return approaches;
}

QString SecondsText(double s) {
    return s < 0 ? u"never"_s : Fixed(s, 0) + u" s"_s;
}

QString Signed(double v) {
    return std::isnan(v) ? u"-"_s : (v >= 0 ? u"+"_s : QString()) + Fixed(v, 3);
}

void AddRows(FigureTable& table, const QString& name, double tauS, const Approach& a) {
    table.add(name + u": first prediction"_s,
              a.firstS < 0
                  ? u"never"_s
                  : u"after %1 (%2 τ)"_s.arg(SecondsText(a.firstS), Fixed(a.firstS / tauS, 2)),
              u"-"_s, u"info"_s);
    table.addChecked(name + u": predicted final − settled (first / at 1 τ)"_s,
                     Signed(a.errorFirst) + u" / "_s + Signed(a.errorAtTau) + u" °C"_s,
                     u"within ±%1 (tolerance / 4)"_s.arg(Fixed(kTolerance / 4, 3)),
                     a.firstS >= 0 && std::fabs(a.errorFirst) <= kTolerance / 4 &&
                         (std::isnan(a.errorAtTau) || std::fabs(a.errorAtTau) <= kTolerance / 4));
    table.add(
        name + u": stable call predicted (first / at 1 τ) vs came"_s,
        SecondsText(a.predictedStableFirstS) + u" / "_s + SecondsText(a.predictedStableAtTauS) +
            u" vs "_s + SecondsText(a.stableS),
        u"-"_s,
        a.stableS > 0 && a.predictedStableFirstS > 0
            ? u"%1 %"_s.arg(Fixed(100.0 * (a.predictedStableFirstS - a.stableS) / a.stableS, 0))
            : u"info"_s);
}

} // namespace

void AddSettlingRows(FigureTable& table, const Options& o, const std::string& scratch) {
    constexpr qint64 kWindowMs = 5 * 60 * 1000;
    table.section(u"Settling prediction in simulated time: the simulator's law (first order, "
                  u"noise 0.01 °C, hundredths), 25 → 35 °C, tolerance 0.1 °C, window 5 min"_s);
    for (const double tau : {10.0, 30.0, 60.0, 120.0, 300.0, 600.0}) {
        AddRows(table, u"τ %1 s"_s.arg(tau), tau, SimulatedApproach(tau, kWindowMs, 4627));
    }

    const std::vector<double> taus{10.0, 30.0};
    // The real simulator runs in real time: a 1 min window keeps this part to a few minutes.
    constexpr qint64 kRealWindowMs = 60 * 1000;
    say(u"The settling prediction on the simulator itself, τ 10 s and 30 s, window 1 min: "
        u"about 4 min ..."_s);
    const std::vector<Approach> real = RealApproaches(o, scratch, taus, kRealWindowMs);
    table.section(u"Settling prediction on kv4627s-sim through the watch (real time, --tau "
                  u"10,30, noise 0.01 °C), tolerance 0.1 °C, window 1 min; the same law in "
                  u"simulated time beside it"_s);
    for (std::size_t i = 0; i < taus.size(); ++i) {
        AddRows(table, u"sim τ %1 s"_s.arg(taus[i]), taus[i], real[i]);
        AddRows(table, u"law τ %1 s"_s.arg(taus[i]), taus[i],
                SimulatedApproach(taus[i], kRealWindowMs, 4627));
    }
}
