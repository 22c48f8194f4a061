/*
 * Collects timed readings for each sensor of a load and turns them into stability judgements,
 * settling predictions and table rows. start() sets up one track per address; the poller's signals
 * then fill the tracks through onPolled(), and onRoundDone() fixes the moment later judgements
 * refer to, refits the predictions when due and announces the round. Stability is computed from
 * the tracks on each call, while predictions are returned as last fitted. Neither pausing nor
 * resuming clears the tracks, so a fresh window needs restartStability().
 */
#include "calibrating/chamberwatchsession.h"

#include "sensorlink/exchangeline.h"

#include <QSet>
#include <algorithm>

ChamberWatchSession::ChamberWatchSession(ExchangeLine* line, QObject* parent)
    : ChamberWatch(parent), m_line(line), m_poller(line) {
    m_elapsed.start();
    m_clock = [this] { return m_elapsed.elapsed(); };
    connect(&m_poller, &RoundPoller::polled, this, &ChamberWatchSession::onPolled);
    // Only the offline direction is handled here: answering turns true again in onPolled(), with
    // the next poll that brings a reading.
    connect(&m_poller, &RoundPoller::offlineChanged, this,
            [this](std::uint8_t address, bool offline) {
                if (offline && m_tracks.contains(address))
                    m_tracks[address].answering = false;
            });
    connect(&m_poller, &RoundPoller::roundDone, this, &ChamberWatchSession::onRoundDone);
    connect(&m_poller, &RoundPoller::stopped, this, &ChamberWatch::lost);
}

bool ChamberWatchSession::start(int baud, const QList<std::uint8_t>& addresses,
                                std::chrono::milliseconds interval) {
    // Tracks are keyed by address, so a repeated one would merge two sensors: 5, 7, 5 gives a set
    // of two against a list of three and is refused.
    const QSet<std::uint8_t> distinct(addresses.cbegin(), addresses.cend());
    const bool valid = !addresses.isEmpty() && addresses.size() <= kMaxSensors &&
                       distinct.size() == addresses.size() &&
                       std::all_of(addresses.cbegin(), addresses.cend(), [](std::uint8_t address) {
                           return address >= 1 && address <= 247;
                       });
    // Checked before anything is changed, so a refused start leaves the previous load and its
    // readings in place.
    if (!valid || !m_line->isOpen())
        return false;
    m_baud = baud;
    m_interval = interval;
    m_addresses = addresses;
    m_tracks.clear();
    for (const std::uint8_t address : addresses)
        m_tracks.insert(address, {});
    // Without these resets the new load would be judged at the old load's moment, and its first
    // round might skip the fit.
    m_judgedAtMs.reset();
    m_predictedAtMs.reset();
    m_lastRound.reset();
    m_poller.start(baud, addresses, interval);
    return true;
}

void ChamberWatchSession::stop() {
    m_poller.stop();
}

bool ChamberWatchSession::resumePolling() {
    if (m_addresses.isEmpty() || !m_line->isOpen())
        return false;
    m_poller.start(m_baud, m_addresses, m_interval);
    return true;
}

// The last reading and the answering mark stay. Forgetting the time of the last fit makes the next
// finished round fit at once, whatever the pace.
void ChamberWatchSession::restartStability() {
    for (Track& track : m_tracks) {
        track.temperature.clear();
        track.humidity.clear();
        track.temperaturePrediction = {};
        track.humidityPrediction = {};
    }
    m_predictedAtMs.reset();
}

qint64 ChamberWatchSession::judgedAtMs() const {
    return m_judgedAtMs.value_or(now());
}

StabilityCriteria ChamberWatchSession::stabilityCriteria(Quantity quantity) const {
    StabilityCriteria criteria;
    criteria.tolerance = quantity == Quantity::Temperature ? m_criteria.temperatureTolerance
                                                           : m_criteria.humidityTolerance;
    criteria.windowMs = m_criteria.windowMs;
    criteria.maxGapMs = DefaultMaxGap(m_criteria.windowMs, m_interval.count());
    return criteria;
}

Stability ChamberWatchSession::stability(std::uint8_t address, Quantity quantity) const {
    const auto it = m_tracks.constFind(address);
    if (it == m_tracks.cend())
        return {};
    const QList<Sample>& samples =
        quantity == Quantity::Temperature ? it->temperature : it->humidity;
    return AssessStability(samples, judgedAtMs(), stabilityCriteria(quantity));
}

QList<Sample> ChamberWatchSession::samples(std::uint8_t address, Quantity quantity) const {
    const auto it = m_tracks.constFind(address);
    if (it == m_tracks.cend())
        return {};
    QList<Sample> good = quantity == Quantity::Temperature ? it->temperature : it->humidity;
    // Missed polls are filtered from the copy only; the track keeps them for the stability
    // judgement and the fit.
    good.removeIf([](const Sample& s) { return !s.good; });
    return good;
}

std::optional<SensorReading> ChamberWatchSession::lastReading(std::uint8_t address) const {
    const auto it = m_tracks.constFind(address);
    return it == m_tracks.cend() ? std::nullopt : it->last;
}

bool ChamberWatchSession::answering(std::uint8_t address) const {
    const auto it = m_tracks.constFind(address);
    return it != m_tracks.cend() && it->answering;
}

SettlingPrediction ChamberWatchSession::prediction(std::uint8_t address, Quantity quantity) const {
    const auto it = m_tracks.constFind(address);
    if (it == m_tracks.cend())
        return {};
    return quantity == Quantity::Temperature ? it->temperaturePrediction : it->humidityPrediction;
}

ChamberRow ChamberWatchSession::row(std::uint8_t address) const {
    ChamberRow row;
    row.address = address;
    row.tag = m_tags.value(address);
    row.answering = answering(address);
    row.reading = lastReading(address);
    row.temperature = stability(address, Quantity::Temperature);
    row.humidity = stability(address, Quantity::Humidity);
    row.temperaturePrediction = prediction(address, Quantity::Temperature);
    row.humidityPrediction = prediction(address, Quantity::Humidity);
    row.stable = row.temperature.stable && row.humidity.stable;
    if (row.stable)
        return row;

    // Each quantity still settling needs its own wait; the row waits for the longer.
    row.msAtLeast = std::max(row.temperature.msLeft, row.humidity.msLeft);
    // Starts from the minimum so that a predicted moment already past cannot shorten the wait.
    // With 60000 and 90000 ms left, judged at 250000 and stable moments predicted at 300000 and
    // 400000, the differences are 50000 and 150000, so the row expects 150000.
    qint64 expected = row.msAtLeast;
    const std::pair<const Stability*, const SettlingPrediction*> quantities[] = {
        {&row.temperature, &row.temperaturePrediction}, {&row.humidity, &row.humidityPrediction}};
    for (const auto& [stability, prediction] : quantities) {
        if (stability->stable)
            continue;
        // One unsettled quantity without a usable prediction leaves msExpected empty; msAtLeast is
        // already set.
        if (!prediction->good() || !prediction->stableAtMs)
            return row;
        // The predicted moment is absolute, so the wait keeps shrinking between fits.
        expected = std::max(expected, *prediction->stableAtMs - judgedAtMs());
    }
    row.msExpected = expected;
    return row;
}

QList<ChamberRow> ChamberWatchSession::rows() const {
    QList<ChamberRow> rows;
    for (const std::uint8_t address : m_addresses)
        rows.append(row(address));
    return rows;
}

void ChamberWatchSession::onPolled(const PolledReading& reading) {
    const auto address = static_cast<std::uint8_t>(reading.address);
    const auto it = m_tracks.find(address);
    if (it == m_tracks.end())
        return;
    const qint64 at = now();
    // A poll without a reading still leaves a sample, marked not good, whose 0.0 is only a filler.
    Sample temperature{at, 0.0, false};
    Sample humidity{at, 0.0, false};
    if (reading.reading) {
        it->last = reading.reading;
        it->answering = true;
        // Readings come in hundredths: 2345 becomes 23.45.
        temperature = {at, reading.reading->temperature / 100.0, true};
        humidity = {at, reading.reading->humidity / 100.0, true};
    }
    for (QList<Sample>* samples : {&it->temperature, &it->humidity}) {
        // Samples are appended in time order, so trimming from the front suffices; one exactly
        // kKeepMs old stays.
        while (!samples->isEmpty() && samples->constFirst().atMs < at - kKeepMs)
            samples->removeFirst();
    }
    it->temperature.append(temperature);
    it->humidity.append(humidity);
}

void ChamberWatchSession::onRoundDone(const RoundFigures& figures) {
    m_lastRound = figures;
    // Set before predict() and the signal, so that the fits and whoever listens refer to this same
    // round end.
    m_judgedAtMs = now();
    // After a fit at 12000 ms, a round ending at 16000 keeps the old curves and one ending at
    // 17000 fits again.
    if (!m_predictedAtMs || *m_judgedAtMs - *m_predictedAtMs >= kPredictEveryMs)
        predict();
    emit roundDone();
}

void ChamberWatchSession::predict() {
    m_predictedAtMs = judgedAtMs();
    for (Track& track : m_tracks) {
        track.temperaturePrediction = PredictSettling(track.temperature, *m_predictedAtMs,
                                                      stabilityCriteria(Quantity::Temperature));
        track.humidityPrediction = PredictSettling(track.humidity, *m_predictedAtMs,
                                                   stabilityCriteria(Quantity::Humidity));
    }
}
