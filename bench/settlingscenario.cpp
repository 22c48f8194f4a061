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
// Approaches in simulated time, each with noise of its own.
constexpr unsigned kSeeds = 10;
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

// The worst of a figure over the runs, with its median: "0.012 (median 0.004)".
QString WorstAndMedian(std::vector<double> values, int decimals, const QString& unit) {
    if (values.empty())
        return u"-"_s;
    const Spread spread = SpreadOf(values);
    return values.size() == 1 ? Fixed(spread.max, decimals) + unit
                              : Fixed(spread.max, decimals) + unit + u" (median "_s +
                                    Fixed(spread.median, decimals) + unit + u")"_s;
}

// One approach or several (each its own noise): when the prediction first spoke, how far its
// final was from where the approach settles, and how far its stable call from the real one.
void AddRows(FigureTable& table, const QString& name, double tauS,
             const std::vector<Approach>& runs) {
    std::vector<double> first;
    std::vector<double> errors; // |predicted final − settled|, at the first prediction
    std::vector<double> errorsAtTau;
    std::vector<double> stableOff; // |predicted − real stable call| / real, first prediction
    std::vector<double> stableOffAtTau;
    int within = 0;
    int never = 0;
    for (const Approach& a : runs) {
        if (a.firstS < 0) {
            ++never;
            continue;
        }
        first.push_back(a.firstS / tauS);
        errors.push_back(std::fabs(a.errorFirst));
        within += std::fabs(a.errorFirst) <= kTolerance / 4 ? 1 : 0;
        if (!std::isnan(a.errorAtTau))
            errorsAtTau.push_back(std::fabs(a.errorAtTau));
        if (a.stableS > 0 && a.predictedStableFirstS > 0)
            stableOff.push_back(100.0 * std::fabs(a.predictedStableFirstS - a.stableS) / a.stableS);
        if (a.stableS > 0 && a.predictedStableAtTauS > 0)
            stableOffAtTau.push_back(100.0 * std::fabs(a.predictedStableAtTauS - a.stableS) /
                                     a.stableS);
    }
    const auto count = static_cast<int>(runs.size());
    const QString runsText = count == 1 ? u"1 run"_s : u"%1 runs"_s.arg(count);
    table.add(name + u": first prediction, in τ"_s, WorstAndMedian(first, 2, QString()),
              runsText + (never > 0 ? u", %1 never"_s.arg(never) : QString()), u"info"_s);
    table.add(name + u": |predicted final − settled|, first prediction"_s,
              WorstAndMedian(errors, 3, u" °C"_s),
              u"<= %1 (tolerance / 4)"_s.arg(Fixed(kTolerance / 4, 3)),
              u"%1 of %2 within"_s.arg(within).arg(count));
    table.add(name + u": |predicted final − settled|, from 1 τ on"_s,
              WorstAndMedian(errorsAtTau, 3, u" °C"_s), u"-"_s, u"info"_s);
    std::vector<double> stableS;
    for (const Approach& a : runs)
        stableS.push_back(a.stableS);
    table.add(name + u": stable call predicted vs came, first prediction / from 1 τ"_s,
              WorstAndMedian(stableOff, 0, u" %"_s) + u" / "_s +
                  WorstAndMedian(stableOffAtTau, 0, u" %"_s),
              u"came after %1"_s.arg(WorstAndMedian(stableS, 0, u" s"_s)), u"info"_s);
}

} // namespace

void AddSettlingRows(FigureTable& table, const Options& o, const std::string& scratch) {
    constexpr qint64 kWindowMs = 5 * 60 * 1000;
    table.section(
        u"Settling prediction in simulated time: the simulator's law (first order, "
        u"noise 0.01 °C, hundredths), 25 → 35 °C, tolerance 0.1 °C, window 5 min, %1 runs "
        u"each"_s.arg(kSeeds));
    for (const double tau : {10.0, 30.0, 60.0, 120.0, 300.0, 600.0}) {
        std::vector<Approach> runs;
        for (unsigned seed = 1; seed <= kSeeds; ++seed)
            runs.push_back(SimulatedApproach(tau, kWindowMs, seed));
        AddRows(table, u"τ %1 s"_s.arg(tau), tau, runs);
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
        AddRows(table, u"sim τ %1 s"_s.arg(taus[i]), taus[i], {real[i]});
        std::vector<Approach> runs;
        for (unsigned seed = 1; seed <= kSeeds; ++seed)
            runs.push_back(SimulatedApproach(taus[i], kRealWindowMs, seed));
        AddRows(table, u"law τ %1 s"_s.arg(taus[i]), taus[i], runs);
    }
}
