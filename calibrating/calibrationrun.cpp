/*
 * Calibrates the single sensor the watch is polling, driven by signals from the write object and
 * the watch. prepare() makes a record and a queue of at most one write per quantity; writeNext()
 * and onWritten() work through the queue, and onPolled() waits for stable readings before judge()
 * compares them with the tolerance. A write that is not read back equal ends the run instead of
 * being passed over. The watch's target may change meanwhile, so the run remembers its own and
 * compares the two while armed and while settling.
 */
#include "calibrating/calibrationrun.h"

#include "calibrating/calibrationwatch.h"
#include "calibration/offset.h"
#include "sensorlink/exchangeline.h"

#include <algorithm>

namespace {

// The order here is also the order of writing: temperature first, then humidity.
const Quantity kQuantities[] = {Quantity::Temperature, Quantity::Humidity};

} // namespace

// The census may be an empty function; prepare() then skips the check that uses it.
CalibrationRun::CalibrationRun(ExchangeLine* line, CalibrationWatch* watch,
                               std::function<LineCensus()> census, QObject* parent)
    : QObject(parent), m_line(line), m_watch(watch), m_census(std::move(census)), m_write(line) {
    connect(&m_write, &OffsetWrite::finished, this, &CalibrationRun::onWritten);
    connect(&m_write, &OffsetWrite::writeSent, this,
            [this] { emit writeSent(m_pending.head().quantity); });
    connect(m_watch, &CalibrationWatch::polled, this, &CalibrationRun::onPolled);
    connect(m_watch, &CalibrationWatch::lost, this, &CalibrationRun::onWatchLost);
}

// m_target keeps its value after a run, so the state decides whether it still means anything to
// the caller.
std::optional<SensorTarget> CalibrationRun::armedFor() const {
    if (m_state != State::Armed)
        return std::nullopt;
    return m_target;
}

std::optional<RunRefusal> CalibrationRun::arm(const CalibrationRequest& request) {
    if (m_state != State::Idle)
        return RunRefusal{RunRefusal::Why::Busy};
    if (!request.temperatureReference && !request.humidityReference)
        return RunRefusal{RunRefusal::Why::NoReference};
    m_request = request;
    // Remembered at arming, so that retarget() can tell when the watch has moved to another
    // sensor.
    m_target = m_watch->target();
    if (stableFor(request))
        return begin(request);
    m_state = State::Armed;
    emit armed();
    return std::nullopt;
}

std::optional<RunRefusal> CalibrationRun::begin(const CalibrationRequest& request) {
    if (m_state == State::Writing || m_state == State::Settling)
        return RunRefusal{RunRefusal::Why::Busy};
    // Lets go of an armed wait first, so a refusal from prepare() leaves the run Idle.
    m_state = State::Idle;
    if (const std::optional<RunRefusal> refusal = prepare(request))
        return refusal;
    m_state = State::Writing;
    m_cancelRequested = false;
    m_watch->pausePolling();
    emit began();
    writeNext();
    return std::nullopt;
}

// Works in local variables and stores them at the end, so a refusal leaves the previous record,
// target and request untouched.
std::optional<RunRefusal> CalibrationRun::prepare(const CalibrationRequest& request) {
    using Why = RunRefusal::Why;
    if (!request.temperatureReference && !request.humidityReference)
        return RunRefusal{Why::NoReference};
    const SensorTarget target = m_watch->target();
    if (m_census && !m_census().mayWrite(target.device))
        return RunRefusal{Why::SeveralSensors};
    const std::optional<SensorReading> last = m_watch->lastReading();
    if (!last)
        return RunRefusal{Why::NoReading};

    CalibrationRecord record;
    record.started = QDateTime::currentDateTime();
    record.port = target.port;
    record.baud = target.baud;
    record.address = target.address;
    QQueue<Pending> pending;
    // A quantity without a reference stays empty in the record and gets no write. onPolled() and
    // judge() later go by the record, so a run for humidity alone neither waits for temperature
    // nor judges it.
    for (const Quantity quantity : kQuantities) {
        const bool temperature = quantity == Quantity::Temperature;
        const std::optional<double> reference =
            temperature ? request.temperatureReference : request.humidityReference;
        if (!reference)
            continue;
        const WindowStatistics stats = m_watch->stability(quantity).statistics;
        // An empty window has no mean to correct from. One such quantity refuses the whole
        // request, even if the other could be calibrated.
        if (stats.count == 0)
            return RunRefusal{Why::NoSamples, quantity};
        CalibratedQuantity q;
        q.reference = *reference;
        q.tolerance = temperature ? request.temperatureTolerance : request.humidityTolerance;
        q.asFound = stats.mean;
        q.offsetBefore = (temperature ? last->temperatureOffset : last->humidityOffset) / 100.0;
        const OffsetProposal proposal = ProposeOffset(q.offsetBefore, q.reference, q.asFound);
        if (proposal.refusal == OffsetProposal::Refusal::OutOfRange)
            return RunRefusal{Why::OutOfRange, quantity, proposal.offset};
        if (proposal.refusal != OffsetProposal::Refusal::None)
            return RunRefusal{Why::NotANumber, quantity};
        q.offsetMeant = proposal.offset;
        record.quantity(quantity) = q;
        pending.enqueue({quantity, proposal.hundredths});
    }
    m_target = target;
    m_request = request;
    m_record = record;
    m_pending = pending;
    return std::nullopt;
}

// Acts only on an armed run. During Writing the address is fixed in the record, and during
// Settling onPolled() makes its own comparison.
void CalibrationRun::retarget(const SensorTarget& target) {
    if (m_state == State::Armed && !target.sameSensor(m_target)) {
        m_state = State::Idle;
        emit disarmed(Disarm::OtherSensor);
    }
}

void CalibrationRun::cancel() {
    switch (m_state) {
    case State::Idle:
        return;
    case State::Armed:
        m_state = State::Idle;
        emit disarmed(Disarm::Cancelled);
        return;
    case State::Writing:
        if (m_cancelRequested)
            return;
        m_cancelRequested = true;
        // Before the write leaves, this ends it at once and onWritten ends the run.
        if (!m_write.cancel())
            emit waitingForWrite(m_pending.head().quantity);
        return;
    case State::Settling:
        end(RunOutcome::Cancelled, RunStop::Technician);
        return;
    }
}

void CalibrationRun::writeNext() {
    if (m_pending.isEmpty()) {
        // Set before polling resumes, so that onPolled() takes the first new poll as part of
        // settling.
        m_state = State::Settling;
        if (!m_watch->resumePolling()) {
            end(RunOutcome::Partial, RunStop::WatchLost);
            return;
        }
        emit settling();
        return;
    }
    const Pending next = m_pending.head();
    emit writing(next.quantity, next.hundredths);
    // The address comes from the record, not from the watch, so both writes go to the sensor whose
    // as-found values were taken.
    m_write.start(static_cast<std::uint8_t>(m_record.address), next.quantity, next.hundredths);
}

void CalibrationRun::onWritten(const OffsetWriteResult& result) {
    if (m_state != State::Writing)
        return;
    const Pending done = m_pending.dequeue();
    // The queue holds only quantities that prepare() also put into the record, so this one is
    // present.
    CalibratedQuantity& q = *m_record.quantity(done.quantity);
    q.fate = result.fate;
    if (const std::optional<int> now = result.offsetNow())
        q.offsetNow = *now / 100.0;
    q.writeDetail = result.detail();
    // A write that never left changes nothing in the sensor, so its windows stay valid. With two
    // writes, the later one sets the time in the record.
    if (result.sent()) {
        m_record.written = QDateTime::currentDateTime();
        // Readings under the old offset must not count toward the next as-found or as-left.
        m_watch->restartStability();
    }
    emit written(result);
    // Looked at before the fate, so a cancelled run ends as cancelled even when its last write was
    // read back equal.
    if (m_cancelRequested) {
        end(RunOutcome::Cancelled, RunStop::Technician);
        return;
    }
    if (result.fate == WriteFate::ReadBackEqual) {
        writeNext();
        return;
    }
    // If temperature was read back equal and humidity was not, the run is Partial. If temperature
    // already fails, it is Failed and humidity is never sent.
    bool anyEqual = false;
    for (const Quantity quantity : kQuantities) {
        const auto& other = m_record.quantity(quantity);
        anyEqual = anyEqual || (other && other->fate == WriteFate::ReadBackEqual);
    }
    end(anyEqual ? RunOutcome::Partial : RunOutcome::Failed, RunStop::Write, done.quantity);
}

bool CalibrationRun::stableFor(const CalibrationRequest& request, qint64* msLeft) const {
    bool stable = true;
    qint64 left = 0;
    for (const Quantity quantity : kQuantities) {
        const bool asked = quantity == Quantity::Temperature
                               ? request.temperatureReference.has_value()
                               : request.humidityReference.has_value();
        if (!asked)
            continue;
        const Stability s = m_watch->stability(quantity);
        // Goes on after an unstable quantity so that the longer wait is found: 20000 and 60000 ms
        // give 60000.
        stable = stable && s.stable;
        left = std::max(left, s.msLeft);
    }
    if (msLeft)
        *msLeft = left;
    return stable;
}

void CalibrationRun::onPolled() {
    if (m_state == State::Armed) {
        // The target is compared before stability, because the windows may by now belong to
        // another sensor. retarget() can disarm the run, hence the second look at the state.
        retarget(m_watch->target());
        if (m_state != State::Armed || !stableFor(m_request))
            return;
        if (const std::optional<RunRefusal> refusal = begin(m_request))
            emit refused(*refusal);
        return;
    }
    if (m_state != State::Settling)
        return;
    // Readings of another sensor cannot serve as this one's as-left, so the run ends without a
    // verdict.
    if (!m_watch->target().sameSensor(m_target)) {
        end(RunOutcome::Cancelled, RunStop::Technician);
        return;
    }
    for (const Quantity quantity : kQuantities) {
        if (m_record.quantity(quantity) && !m_watch->stability(quantity).stable)
            return;
    }
    judge();
}

void CalibrationRun::judge() {
    for (const Quantity quantity : kQuantities) {
        auto& q = m_record.quantity(quantity);
        if (!q)
            continue;
        q->asLeft = m_watch->stability(quantity).statistics.mean;
        // The as-left mean is judged against the plain tolerance; no uncertainty goes into this
        // verdict.
        q->verdict = JudgeAsLeft(q->reference, q->asFound, *q->asLeft, q->tolerance);
    }
    end(RunOutcome::Judged, RunStop::None);
}

// Only settling needs further polls to finish. It is reached after every write was read back
// equal, so the outcome is Partial rather than Failed. During Writing the write's own result
// decides.
void CalibrationRun::onWatchLost() {
    if (m_state == State::Settling)
        end(RunOutcome::Partial, RunStop::WatchLost);
}

void CalibrationRun::end(RunOutcome outcome, RunStop stop, std::optional<Quantity> at) {
    m_state = State::Idle;
    m_pending.clear();
    m_cancelRequested = false;
    m_record.outcome = outcome;
    m_record.stop = stop;
    // Names the quantity whose write stopped the run, and is empty for the other endings.
    m_record.stopQuantity = at;
    m_record.finished = QDateTime::currentDateTime();
    // The technician needs the sensor's readings to decide what to do next.
    if (stop != RunStop::WatchLost && m_line->isOpen() && !m_watch->polling())
        m_watch->resumePolling();
    // Sent last, with the state Idle and the record complete, so a slot may start the next run
    // from here.
    emit ended(m_record);
}
