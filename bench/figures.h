#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

// Helpers for turning recorded times into figures and printing them; numbers are always
// written with a decimal point, whatever the locale.

struct Spread {
    std::size_t count = 0;
    double median = 0;
    double p99 = 0;
    double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    Spread s;
    s.count = values.size();
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto rank = [&](double p) {
        // Nearest rank: the smallest value with at least p of the values at or below it.
        auto k = static_cast<std::size_t>(p * static_cast<double>(values.size()) + 0.999999);
        k = std::clamp<std::size_t>(k, 1, values.size());
        return values[k - 1];
    };
    s.median = rank(0.5);
    s.p99 = rank(0.99);
    s.max = values.back();
    return s;
}

// For each start time, the delay to the first end time at or after it and before the next
// start; starts without such an end are left out (and counted in unmatched).
inline std::vector<double> PairedDelaysMs(const std::vector<std::int64_t>& starts,
                                          const std::vector<std::int64_t>& ends,
                                          std::size_t* unmatched = nullptr) {
    std::vector<double> delays;
    std::size_t missing = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto it = std::lower_bound(ends.begin(), ends.end(), starts[i]);
        const bool beforeNext = i + 1 >= starts.size() || (it != ends.end() && *it < starts[i + 1]);
        if (it == ends.end() || !beforeNext) {
            ++missing;
            continue;
        }
        delays.push_back(static_cast<double>(*it - starts[i]) / 1e6);
    }
    if (unmatched)
        *unmatched = missing;
    return delays;
}

// Each start's delay split in two at a middle time: to the first middle at or after it, and
// from there to the first end at or after that, both before the next start. Starts that lack
// either are left out.
struct SplitDelays {
    std::vector<double> toMiddle;
    std::vector<double> middleToEnd;
};

inline SplitDelays SplitDelaysMs(const std::vector<std::int64_t>& starts,
                                 const std::vector<std::int64_t>& middles,
                                 const std::vector<std::int64_t>& ends) {
    SplitDelays split;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::int64_t next = i + 1 < starts.size() ? starts[i + 1] : INT64_MAX;
        const auto middle = std::lower_bound(middles.begin(), middles.end(), starts[i]);
        if (middle == middles.end() || *middle >= next)
            continue;
        const auto end = std::lower_bound(ends.begin(), ends.end(), *middle);
        if (end == ends.end() || *end >= next)
            continue;
        split.toMiddle.push_back(static_cast<double>(*middle - starts[i]) / 1e6);
        split.middleToEnd.push_back(static_cast<double>(*end - *middle) / 1e6);
    }
    return split;
}

inline double Seconds(std::chrono::microseconds us) {
    return static_cast<double>(us.count()) / 1e6;
}

inline QString Fixed(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The tool's memory target, at start-up and while polling.
inline constexpr double kMemoryLimitMb = 45.0;

class FigureTable {
public:
    // verdict: "ok", "MISS", "unsure" (the figure's spread straddles its target), or a word
    // such as "ref" for rows read against no target.
    void add(const QString& figure, const QString& measured, const QString& target,
             const QString& verdict) {
        m_rows.push_back({figure, measured, target, verdict});
    }
    void addChecked(const QString& figure, const QString& measured, const QString& target,
                    bool met) {
        add(figure, measured, target, met ? QStringLiteral("ok") : QStringLiteral("MISS"));
    }
    void section(const QString& title) { m_rows.push_back({title, {}, {}, {}}); }
    int misses() const { return count(QStringLiteral("MISS")); }
    int unsure() const { return count(QStringLiteral("unsure")); }
    QString render() const;

private:
    int count(const QString& verdict) const {
        return static_cast<int>(std::count_if(
            m_rows.begin(), m_rows.end(), [&](const QStringList& r) { return r[3] == verdict; }));
    }
    std::vector<QStringList> m_rows;
};
