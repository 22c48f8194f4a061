#include "calibration/settlingfit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kMinReadings = 10;
constexpr qint64 kMinSpanMs = 10'000;
// Longer stretches are fitted over the means of this many stretches of time, so a fit costs the
// same after four hours as after four minutes.
constexpr int kMaxPoints = 120;
constexpr int kGridSteps = 80;
constexpr int kRefineSteps = 30;
constexpr double kShortestTauS = 0.25;
// The steps in ln τ of the walk to the edges of the τ that fit about as well: 1 % apart near
// the best, growing, so a wide band (a young curve) costs a few dozen fits, not hundreds.
constexpr double kEdgeStep = 0.01;
constexpr double kEdgeGrowth = 1.15;
// The sensor reports hundredths: even a perfect curve scatters by the rounding.
constexpr double kResolution = 0.01;
// Time constants whose fit is worse by less than this many times the readings' variance fit
// about as well (about two standard errors); the spread of final over them is its uncertainty.
constexpr double kProfileVariances = 4.0;
// Shares of the tolerance: the scatter about the curve, and final's uncertainty, beyond which
// a prediction would mislead more than help.
constexpr double kRoughShare = 0.5;
constexpr double kUncertaintyShare = 0.25;
// A time constant beyond twice the readings' span has not shown enough of its bend.
constexpr double kReachShare = 0.5;
// The share of the tolerance the stable call lets the readings move by over its window.
constexpr double kTrendShare = 0.5;
// Where to try the fit from: the whole stretch first, then its later parts, so a step (a new
// set point) or the steep start, where a reading's place in its measuring second matters most,
// can be left behind.
constexpr double kStarts[] = {0.0, 0.5, 0.75, 0.875};

struct Point {
    double t = 0.0; // seconds since the stretch's first reading
    double y = 0.0;
    double w = 1.0; // readings behind the point
};

// value = final + c·e^(−t/τ) at one τ, by weighted least squares.
struct CurveFit {
    double tau = 0.0;
    double finalValue = 0.0;
    double c = 0.0;
    double sse = 0.0;
};

CurveFit FitAt(const std::vector<Point>& points, double tau) {
    std::vector<double> xs(points.size());
    double sw = 0.0;
    double sx = 0.0;
    double sy = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        xs[i] = std::exp(-points[i].t / tau);
        sw += points[i].w;
        sx += points[i].w * xs[i];
        sy += points[i].w * points[i].y;
    }
    const double mx = sx / sw;
    const double my = sy / sw;
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double dx = xs[i] - mx;
        const double dy = points[i].y - my;
        sxx += points[i].w * dx * dx;
        sxy += points[i].w * dx * dy;
        syy += points[i].w * dy * dy;
    }
    CurveFit fit;
    fit.tau = tau;
    fit.c = sxx > 1e-300 ? sxy / sxx : 0.0;
    fit.finalValue = my - fit.c * mx;
    fit.sse = std::max(0.0, syy - fit.c * sxy);
    return fit;
}

double ConstantSse(const std::vector<Point>& points) {
    double sw = 0.0;
    double sy = 0.0;
    for (const Point& p : points) {
        sw += p.w;
        sy += p.w * p.y;
    }
    double sse = 0.0;
    for (const Point& p : points)
        sse += p.w * (p.y - sy / sw) * (p.y - sy / sw);
    return sse;
}

// The readings of the stretch as fit points: each one, or the means of equal stretches of time.
std::vector<Point> PointsOf(const std::vector<Sample>& stretch) {
    const qint64 t0 = stretch.front().atMs;
    const double span = static_cast<double>(stretch.back().atMs - t0) / 1000.0;
    std::vector<Point> points;
    if (stretch.size() <= 2 * static_cast<std::size_t>(kMaxPoints)) {
        for (const Sample& s : stretch)
            points.push_back({static_cast<double>(s.atMs - t0) / 1000.0, s.value, 1.0});
        return points;
    }
    std::vector<Point> bins(kMaxPoints, Point{0.0, 0.0, 0.0});
    for (const Sample& s : stretch) {
        const double t = static_cast<double>(s.atMs - t0) / 1000.0;
        const auto bin = std::min(kMaxPoints - 1, static_cast<int>(t / span * kMaxPoints));
        bins[static_cast<std::size_t>(bin)].t += t;
        bins[static_cast<std::size_t>(bin)].y += s.value;
        bins[static_cast<std::size_t>(bin)].w += 1.0;
    }
    for (const Point& b : bins) {
        if (b.w > 0.0)
            points.push_back({b.t / b.w, b.y / b.w, b.w});
    }
    return points;
}

// The fit of one stretch: the best τ, and final over every τ that fits about as well.
struct StretchFit {
    std::vector<Sample> stretch;
    CurveFit best;
    double rms = 0.0;
    bool flat = false;
    bool bounded = false; // the τ that fit about as well stop short of the longest tried
    double finalLow = 0.0;
    double finalHigh = 0.0;
    double mean = 0.0;
};

StretchFit FitStretch(std::vector<Sample> stretch) {
    StretchFit result;
    result.stretch = std::move(stretch);
    const std::vector<Point> points = PointsOf(result.stretch);
    const double span =
        static_cast<double>(result.stretch.back().atMs - result.stretch.front().atMs) / 1000.0;

    // A grid over log τ from a fraction of a reading's interval to fifty spans, then the
    // golden section between the best point's neighbours.
    const double low = std::log(kShortestTauS);
    const double high = std::log(50.0 * span);
    const double step = (high - low) / (kGridSteps - 1);
    std::vector<CurveFit> tried;
    for (int i = 0; i < kGridSteps; ++i)
        tried.push_back(FitAt(points, std::exp(low + step * i)));
    const auto bestAt = static_cast<int>(
        std::min_element(tried.begin(), tried.end(),
                         [](const CurveFit& a, const CurveFit& b) { return a.sse < b.sse; }) -
        tried.begin());
    double a = low + step * std::max(0, bestAt - 1);
    double b = low + step * std::min(kGridSteps - 1, bestAt + 1);
    constexpr double kGolden = 0.6180339887498949;
    for (int i = 0; i < kRefineSteps; ++i) {
        const double m1 = b - kGolden * (b - a);
        const double m2 = a + kGolden * (b - a);
        const CurveFit f1 = FitAt(points, std::exp(m1));
        const CurveFit f2 = FitAt(points, std::exp(m2));
        tried.push_back(f1);
        tried.push_back(f2);
        if (f1.sse < f2.sse)
            b = m2;
        else
            a = m1;
    }
    result.best =
        *std::min_element(tried.begin(), tried.end(),
                          [](const CurveFit& x, const CurveFit& y) { return x.sse < y.sse; });

    const qint64 t0 = result.stretch.front().atMs;
    double squares = 0.0;
    double sum = 0.0;
    for (const Sample& s : result.stretch) {
        const double t = static_cast<double>(s.atMs - t0) / 1000.0;
        const double r =
            s.value - (result.best.finalValue + result.best.c * std::exp(-t / result.best.tau));
        squares += r * r;
        sum += s.value;
    }
    const auto n = static_cast<double>(result.stretch.size());
    result.rms = std::sqrt(squares / n);
    result.mean = sum / n;
    const double variance =
        std::max(squares / std::max(1.0, n - 3.0), kResolution * kResolution / 12.0);
    const double threshold = result.best.sse + kProfileVariances * variance;

    result.flat = ConstantSse(points) <= threshold;
    result.finalLow = result.finalHigh = result.best.finalValue;
    // Walk out from the best τ in fine steps to where the fit becomes clearly worse on each
    // side: the grid alone is too coarse to find the edges of a narrow band.
    result.bounded = true;
    for (const double direction : {-1.0, 1.0}) {
        double stride = kEdgeStep;
        for (double at = std::log(result.best.tau) + direction * stride;;
             at += direction * stride) {
            if (at < low || at > high) {
                result.bounded = result.bounded && direction < 0;
                break;
            }
            const CurveFit f = FitAt(points, std::exp(at));
            if (f.sse > threshold)
                break;
            result.finalLow = std::min(result.finalLow, f.finalValue);
            result.finalHigh = std::max(result.finalHigh, f.finalValue);
            stride *= kEdgeGrowth;
        }
    }
    return result;
}

// How far the readings scatter about the fitted curve over the last window: the part of the
// stable call's spread that no waiting removes.
double ScatterRange(const StretchFit& fit, double tauS, double c, qint64 windowMs) {
    const qint64 t0 = fit.stretch.front().atMs;
    const qint64 from = fit.stretch.back().atMs - windowMs;
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (const Sample& s : fit.stretch) {
        if (s.atMs < from)
            continue;
        const double t = static_cast<double>(s.atMs - t0) / 1000.0;
        const double r =
            s.value - (c == 0.0 ? fit.mean : fit.best.finalValue + c * std::exp(-t / tauS));
        low = any ? std::min(low, r) : r;
        high = any ? std::max(high, r) : r;
        any = true;
    }
    return high - low;
}

// ln of |trend| of e^(−u/τ) over u in [0, W]: its least-squares slope times W.
double LogTrendShare(double tauS, double windowS) {
    constexpr int kSteps = 101;
    double su = 0.0;
    double sv = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double u = windowS * i / (kSteps - 1);
        su += u;
        sv += std::exp(-u / tauS);
    }
    const double mu = su / kSteps;
    const double mv = sv / kSteps;
    double suu = 0.0;
    double suv = 0.0;
    for (int i = 0; i < kSteps; ++i) {
        const double u = windowS * i / (kSteps - 1);
        suu += (u - mu) * (u - mu);
        suv += (u - mu) * (std::exp(-u / tauS) - mv);
    }
    const double trend = std::fabs(suv / suu) * windowS;
    return trend > 0.0 ? std::log(trend) : -1e300;
}

// The first time (ms) a stability window over the curve final + c·e^(−t/τ) with the given
// scatter passes: its spread (the curve's fall over the window plus the scatter) within the
// tolerance and its trend within the share allowed. Both shrink as e^(−t/τ), so each gives
// its time in closed form; logs keep e^(W/τ) from overflowing for a short τ.
std::optional<qint64> StableAt(qint64 t0Ms, double tauS, double c, double scatter,
                               const StabilityCriteria& criteria) {
    const double room = criteria.tolerance - scatter;
    if (room <= 0.0)
        return std::nullopt;
    const double windowS = static_cast<double>(criteria.windowMs) / 1000.0;
    double neededS = windowS;
    if (c != 0.0 && tauS > 0.0) {
        const double lnC = std::log(std::fabs(c));
        const double spread =
            tauS * (lnC - std::log(room)) + windowS + tauS * std::log1p(-std::exp(-windowS / tauS));
        const double trend = tauS * (lnC - std::log(kTrendShare * criteria.tolerance)) + windowS +
                             tauS * LogTrendShare(tauS, windowS);
        neededS = std::max({neededS, spread, trend});
    }
    return t0Ms + static_cast<qint64>(std::ceil(neededS * 1000.0));
}

} // namespace

SettlingPrediction PredictSettling(const QList<Sample>& samples, qint64 nowMs,
                                   const StabilityCriteria& criteria) {
    std::vector<Sample> good;
    for (const Sample& s : samples) {
        if (s.good && s.atMs <= nowMs)
            good.push_back(s);
    }
    SettlingPrediction prediction;
    if (static_cast<int>(good.size()) < kMinReadings ||
        good.back().atMs - good.front().atMs < kMinSpanMs)
        return prediction;

    // The longest stretch whose readings lie close about a first-order curve.
    const qint64 first = good.front().atMs;
    const qint64 last = good.back().atMs;
    std::optional<StretchFit> chosen;
    StretchFit fit;
    for (const double share : kStarts) {
        const auto from = first + static_cast<qint64>(share * static_cast<double>(last - first));
        std::vector<Sample> stretch;
        std::copy_if(good.begin(), good.end(), std::back_inserter(stretch),
                     [from](const Sample& s) { return s.atMs >= from; });
        if (static_cast<int>(stretch.size()) < kMinReadings ||
            stretch.back().atMs - stretch.front().atMs < kMinSpanMs)
            break;
        fit = FitStretch(std::move(stretch));
        if (fit.rms <= kRoughShare * criteria.tolerance) {
            chosen = fit;
            break;
        }
    }
    if (chosen)
        fit = *chosen;

    const qint64 t0 = fit.stretch.front().atMs;
    const double spanS = static_cast<double>(last - t0) / 1000.0;
    const double tauS = fit.flat ? 0.0 : fit.best.tau;
    const double c = fit.flat ? 0.0 : fit.best.c;
    prediction.fromMs = t0;
    prediction.residualRms = fit.rms;
    prediction.tauSeconds = tauS;
    prediction.finalValue = fit.flat ? fit.mean : fit.best.finalValue;
    prediction.uncertainty = fit.flat ? fit.rms / std::sqrt(static_cast<double>(fit.stretch.size()))
                                      : (fit.finalHigh - fit.finalLow) / 2.0;
    prediction.remaining = c == 0.0 ? 0.0 : -c * std::exp(-spanS / tauS);

    if (!chosen)
        prediction.verdict = SettlingPrediction::Verdict::TooRough;
    else if (!fit.flat && (!fit.bounded || spanS < kReachShare * tauS ||
                           prediction.uncertainty > kUncertaintyShare * criteria.tolerance))
        prediction.verdict = SettlingPrediction::Verdict::TooEarly;
    else
        prediction.verdict = SettlingPrediction::Verdict::Predicted;

    // |c|·e^(−t/τ) ≤ tolerance from t = τ·ln(|c| / tolerance) on.
    const double withinS = std::fabs(c) <= criteria.tolerance
                               ? 0.0
                               : tauS * std::log(std::fabs(c) / criteria.tolerance);
    prediction.withinAtMs = t0 + static_cast<qint64>(std::ceil(withinS * 1000.0));
    prediction.within = prediction.withinAtMs <= nowMs;
    prediction.stableAtMs =
        StableAt(t0, tauS, c, ScatterRange(fit, tauS, c, criteria.windowMs), criteria);
    return prediction;
}
