/*
 * Takes a load of sensors through offset calibration as a state machine that never blocks: signals
 * from the write object and the watch trigger each next step. prepare() turns the watch's windows
 * into a record and a queue with one write per sensor and quantity. writeNext() starts the entry
 * at the head, and onWritten() removes it, files the result and calls writeNext() again until the
 * queue is empty. startSettling() then hands over to the watch, whose rounds reach onRound() until
 * judge() can fill in the as-left values. A run that got past prepare() finishes in end(), which
 * closes the record and returns the state to Idle.
 */
#include "calibrating/batchcalibration.h"

#include "calibrating/chamberwatch.h"
#include "calibration/decisionrule.h"
#include "calibration/offset.h"
#include "calibration/uncertainty.h"
#include "sensorlink/exchangeline.h"

#include <algorithm>
#include <limits>

namespace {

const Quantity kQuantities[] = {Quantity::Temperature, Quantity::Humidity};

// Sample times are in milliseconds and the traces in minutes: 90000 ms becomes 1.5.
double Minutes(qint64 ms) {
    return static_cast<double>(ms) / 60000.0;
}

// Why the sensor did not take the write, in the line's words; where every exchange was clean,
// what the read-back showed.
QString NotTakenDetail(const OffsetWriteResult& result) {
    const QString detail = result.detail();
    if (!detail.isEmpty())
        return detail;
    // Offsets are handled as whole hundredths, so 35 is shown as 0.35 and -120 as -1.20.
    const auto hundredths = [](int h) { return QString::number(h / 100.0, 'f', 2); };
    const int now = result.offsetNow().value_or(0);
    return QStringLiteral("read back %1, written %2")
        .arg(hundredths(now), hundredths(result.meant));
}

} // namespace

// The connections last as long as the object, and the watch also signals outside a run. That is
// why onRound(), onWritten() and onWatchLost() look at m_state before they act.
BatchCalibration::BatchCalibration(ExchangeLine* line, ChamberWatch* watch, QObject* parent)
    : QObject(parent), m_line(line), m_watch(watch), m_write(line) {
    connect(&m_write, &OffsetWrite::finished, this, &BatchCalibration::onWritten);
    connect(&m_write, &OffsetWrite::writeSent, this, [this] {
        // The entry stays at the head of the queue until onWritten() removes it, so head() names
        // the write now on the line.
        const Pending& next = m_pending.head();
        // Kept at once: should the program end before the reply, the record shows that a
        // write left whose fate is unknown.
        BatchQuantity& q = *sensorAt(next.address)->quantity(next.quantity);
        q.calibrated.fate = WriteFate::SentUnconfirmed;
        q.calibrated.writeDetail = QStringLiteral("write on the line");
        emit writeSent(next.address, next.quantity);
        changed();
    });
    connect(m_watch, &ChamberWatch::roundDone, this, &BatchCalibration::onRound);
    connect(m_watch, &ChamberWatch::lost, this, &BatchCalibration::onWatchLost);
}

// Reads m_request rather than an argument, so prepare() has to store the request before its loops
// call this.
QList<Quantity> BatchCalibration::asked() const {
    QList<Quantity> quantities;
    if (m_request.temperatureReference)
        quantities << Quantity::Temperature;
    if (m_request.humidityReference)
        quantities << Quantity::Humidity;
    return quantities;
}

// The pointer leads into m_record and holds only until the sensor list is replaced by the next
// prepare(). Addresses taken from the queue are found, because prepare() fills queue and record
// from the same list.
BatchSensor* BatchCalibration::sensorAt(std::uint8_t address) {
    for (BatchSensor& sensor : m_record.sensors) {
        if (sensor.address == address)
            return &sensor;
    }
    return nullptr;
}

// An empty result means either that the run has begun or that it now waits; began() and armed()
// tell the two apart. The other checks are left to prepare(), so a waiting run can still be turned
// down later, and refused() reports that.
std::optional<BatchRefusal> BatchCalibration::arm(const BatchRequest& request) {
    if (m_state != State::Idle)
        return BatchRefusal{BatchRefusal::Why::Busy};
    if (!request.temperatureReference && !request.humidityReference)
        return BatchRefusal{BatchRefusal::Why::NoReference};
    m_request = request;
    if (allStable(request))
        return begin(request);
    m_state = State::Armed;
    emit armed();
    return std::nullopt;
}

std::optional<BatchRefusal> BatchCalibration::begin(const BatchRequest& request) {
    if (m_state == State::Writing || m_state == State::Settling)
        return BatchRefusal{BatchRefusal::Why::Busy};
    // An armed run is dropped here first, so that a refusal from prepare() leaves the state Idle
    // and no later round tries again.
    m_state = State::Idle;
    if (const std::optional<BatchRefusal> refusal = prepare(request))
        return refusal;
    // Set before the first signal goes out: a slot that calls begin() or arm() in answer to
    // began() is then told Busy.
    m_state = State::Writing;
    m_cancelRequested = false;
    m_lost = false;
    m_watch->pausePolling();
    emit began(m_record);
    // prepare() marks silent sensors without a signal because it may still refuse the whole load.
    // They are announced only here, after began() has delivered the record they belong to.
    for (const BatchSensor& sensor : std::as_const(m_record.sensors)) {
        if (sensor.state == BatchSensorState::NoReply)
            emit setAside(static_cast<std::uint8_t>(sensor.address), sensor.state,
                          sensor.stateDetail);
    }
    changed();
    writeNext();
    return std::nullopt;
}

bool BatchCalibration::allStable(const BatchRequest& request, qint64* msLeft) const {
    bool stable = true;
    bool anyAnswering = false;
    qint64 left = 0;
    for (const std::uint8_t address : m_watch->addresses()) {
        // A sensor that stopped answering is marked, not waited for: it is set aside at the
        // start.
        if (!m_watch->answering(address))
            continue;
        anyAnswering = true;
        for (const Quantity quantity : kQuantities) {
            const bool wanted = quantity == Quantity::Temperature
                                    ? request.temperatureReference.has_value()
                                    : request.humidityReference.has_value();
            if (!wanted)
                continue;
            const Stability s = m_watch->stability(address, quantity);
            // There is no early exit at the first unstable sensor, since the longest wait has to
            // be found across the load. With waits of 0, 40000 and 90000 ms the caller gets 90000.
            stable = stable && s.stable;
            left = std::max(left, s.msLeft);
        }
    }
    if (msLeft)
        *msLeft = left;
    // Without anyAnswering a load in which no sensor answers would pass as stable, because the
    // loop would have skipped every address.
    return stable && anyAnswering;
}

// Builds the record and the queue in local variables and stores them only when nothing can refuse
// any more, so a refusal keeps the previous run's record. m_request is the exception: it is
// replaced earlier, for asked().
std::optional<BatchRefusal> BatchCalibration::prepare(const BatchRequest& request) {
    using Why = BatchRefusal::Why;
    // Repeated from arm(), because begin() can be called without it.
    if (!request.temperatureReference && !request.humidityReference)
        return BatchRefusal{Why::NoReference};
    if (const std::optional<ReferenceRefusal> refused = CheckReference(
            request.reference, request.today, request.temperatureReference.has_value(),
            request.humidityReference.has_value()))
        return BatchRefusal{Why::Reference, refused};
    const QList<std::uint8_t> addresses = m_watch->addresses();
    m_request = request;

    BatchRecord record;
    record.batchNumber = request.batchNumber;
    record.started = QDateTime::currentDateTime();
    record.port = request.port;
    record.baud = request.baud;
    record.reference = request.reference;
    record.lab = request.lab;
    record.room = request.room;
    record.temperatureTolerance = request.temperatureTolerance;
    record.humidityTolerance = request.humidityTolerance;
    record.chamberUniformityTemperature = request.chamberUniformityTemperature;
    record.chamberUniformityHumidity = request.chamberUniformityHumidity;
    record.rule = request.rule;

    // The traces of all sensors share one time base: the first reading of the load at hand.
    qint64 origin = std::numeric_limits<qint64>::max();
    // origin starts at the largest qint64, so any sample replaces it. A first sample that is not
    // good counts here too, although takeTrace() leaves it out, so a trace may start later than
    // minute 0.
    for (const std::uint8_t address : addresses) {
        for (const Quantity quantity : asked()) {
            const QList<Sample> samples = m_watch->samples(address, quantity);
            if (!samples.isEmpty())
                origin = std::min(origin, samples.constFirst().atMs);
        }
    }

    QQueue<Pending> pending;
    for (const std::uint8_t address : addresses) {
        BatchSensor sensor;
        sensor.address = address;
        sensor.tag = request.tags.value(address);
        // A silent sensor goes into the record without quantities and without queue entries; the
        // rest of the load is calibrated without it.
        if (!m_watch->answering(address)) {
            sensor.state = BatchSensorState::NoReply;
            sensor.stateDetail = QStringLiteral("not answering when the offsets were worked out");
            record.sensors.append(sensor);
            continue;
        }
        // The last reading supplies the offsets now in the sensor. One answering sensor without a
        // reading refuses the whole load, as nothing has been written yet.
        const std::optional<SensorReading> last = m_watch->lastReading(address);
        if (!last)
            return BatchRefusal{Why::NoReading, std::nullopt, address};
        for (const Quantity quantity : asked()) {
            const bool temperature = quantity == Quantity::Temperature;
            // Every sensor's window as it stands now: the same minutes for all.
            const WindowStatistics stats = m_watch->stability(address, quantity).statistics;
            if (stats.count == 0)
                return BatchRefusal{Why::NoSamples, std::nullopt, address, quantity};
            CalibratedQuantity q;
            q.reference = temperature ? *request.temperatureReference : *request.humidityReference;
            q.tolerance = temperature ? request.temperatureTolerance : request.humidityTolerance;
            q.asFound = stats.mean;
            // Divided by 100.0, not 100, to keep the fraction: 35 hundredths become 0.35.
            q.offsetBefore = (temperature ? last->temperatureOffset : last->humidityOffset) / 100.0;
            const OffsetProposal proposal = ProposeOffset(q.offsetBefore, q.reference, q.asFound);
            // Kept apart from the other refusals because it carries the offset that was worked
            // out, which the caller can show.
            if (proposal.refusal == OffsetProposal::Refusal::OutOfRange)
                return BatchRefusal{Why::OutOfRange, std::nullopt, address, quantity,
                                    proposal.offset};
            if (proposal.refusal != OffsetProposal::Refusal::None)
                return BatchRefusal{Why::NotANumber, std::nullopt, address, quantity};
            q.offsetMeant = proposal.offset;
            BatchQuantity batch;
            batch.calibrated = q;
            // Three contributions go in: the reference instrument's uncertainty, the spread of
            // this window and the chamber's uniformity. judge() uses the same three with the
            // as-left spread, which keeps both figures comparable.
            batch.asFoundUncertainty =
                ExpandedUncertainty({temperature ? request.reference.temperatureUncertainty
                                                 : request.reference.humidityUncertainty,
                                     stats.spread,
                                     temperature ? request.chamberUniformityTemperature
                                                 : request.chamberUniformityHumidity});
            sensor.quantity(quantity) = batch;
            // The queue carries the hundredths that go to the sensor, while offsetMeant keeps the
            // same proposal for the record. Two sensors with both references given make four
            // entries, each sensor's temperature ahead of its humidity.
            pending.enqueue({address, quantity, proposal.hundredths});
        }
        record.sensors.append(sensor);
    }
    if (pending.isEmpty())
        return BatchRefusal{Why::NoSensors};

    m_record = record;
    m_pending = pending;
    // Zero stands in when no sample was found; the starting value of origin would otherwise shift
    // every trace time by a huge amount.
    m_originMs = origin == std::numeric_limits<qint64>::max() ? 0 : origin;
    // Done only after the members are stored, because takeTrace() counts its minutes from
    // m_originMs.
    for (BatchSensor& sensor : m_record.sensors) {
        if (sensor.state != BatchSensorState::NoReply)
            takeTrace(sensor, false);
    }
    return std::nullopt;
}

// Appends the good samples to the sensor's traces, in minutes from m_originMs, and notes where the
// stability window began and ended. The sensor has one window for both quantities, taken from the
// first asked quantity that has a usable one.
void BatchCalibration::takeTrace(BatchSensor& sensor, bool asLeft) {
    const auto address = static_cast<std::uint8_t>(sensor.address);
    std::optional<std::pair<double, double>> window;
    for (const Quantity quantity : asked()) {
        const QList<Sample> samples = m_watch->samples(address, quantity);
        QList<QPointF>& trace =
            quantity == Quantity::Temperature ? sensor.temperatureTrace : sensor.humidityTrace;
        QList<qint64> good;
        for (const Sample& sample : samples) {
            if (!sample.good)
                continue;
            trace.append({Minutes(sample.atMs - m_originMs), sample.value});
            good.append(sample.atMs);
        }
        // The window is the last `count` good readings, the ones its mean was taken over.
        const int count = m_watch->stability(address, quantity).statistics.count;
        // With 40 good samples and a count of 15 the window runs from index 25 to index 39. The
        // test against good.size() keeps the index from going below zero.
        if (!window && count > 0 && count <= good.size())
            window = std::pair{Minutes(good.at(good.size() - count) - m_originMs),
                               Minutes(good.constLast() - m_originMs)};
    }
    (asLeft ? sensor.asLeftWindow : sensor.asFoundWindow) = window;
}

void BatchCalibration::cancel() {
    switch (m_state) {
    case State::Idle:
        return;
    // Nothing has been written or recorded for an armed run, so it does not pass through end() and
    // the previous record stays as it was.
    case State::Armed:
        m_state = State::Idle;
        emit disarmed();
        return;
    case State::Writing:
        // A second cancel is ignored, so waitingForWrite() is not sent again for the same write.
        if (m_cancelRequested)
            return;
        m_cancelRequested = true;
        // A write at the sensor's own address leaves as it starts: its outcome and read-back
        // are awaited, and onWritten ends the run.
        if (!m_write.cancel())
            emit waitingForWrite(m_pending.head().address, m_pending.head().quantity);
        return;
    case State::Settling:
        // No write is on the line in this state, so the run can end at once. Offsets already
        // written stay in the sensors.
        end(RunOutcome::Cancelled, RunStop::Technician);
        return;
    }
}

// Starts the next write or, with the queue empty, moves on to settling. If sensor 3 does not take
// its temperature offset, its humidity entry is dropped here and sensor 7 is next.
void BatchCalibration::writeNext() {
    // A sensor set aside takes no further write.
    while (!m_pending.isEmpty() &&
           sensorAt(m_pending.head().address)->state != BatchSensorState::NotCalibrated)
        m_pending.dequeue();
    if (m_pending.isEmpty()) {
        startSettling();
        return;
    }
    const Pending next = m_pending.head();
    emit writing(next.address, next.quantity, next.hundredths);
    // Never to 250 here: every sensor on the line would take it.
    m_write.start(next.address, next.quantity, next.hundredths, OffsetWrite::Route::OwnAddress);
}

void BatchCalibration::onWritten(const OffsetWriteResult& result) {
    // end() clears the queue, so a result that arrives after the run is over has no entry to
    // belong to and is ignored.
    if (m_state != State::Writing || m_pending.isEmpty())
        return;
    const Pending done = m_pending.dequeue();
    BatchSensor& sensor = *sensorAt(done.address);
    CalibratedQuantity& q = sensor.quantity(done.quantity)->calibrated;
    q.fate = result.fate;
    // Cleared first, so that a result without a read-back leaves the field empty.
    q.offsetNow.reset();
    if (const std::optional<int> now = result.offsetNow())
        q.offsetNow = *now / 100.0;
    q.writeDetail = result.detail();
    emit written(done.address, result);

    // An empty read-back compares unequal to any number, so a missing one counts as not taken.
    const bool taken = result.offsetNow() == result.meant;
    const bool lineGone =
        m_lost || !m_line->isOpen() || result.outcome == std::optional(Outcome::PortLost);
    // Tested before `taken`: otherwise a lost port would set a sensor aside for a failure that was
    // not its own.
    if (!result.sent() || lineGone) {
        // Not the sensor's doing: the line is gone or was held by something else.
        changed();
        end(anyWritten() ? RunOutcome::Partial : RunOutcome::Failed,
            lineGone || result.held == OffsetWriteResult::Held::PortClosed ? RunStop::WatchLost
                                                                           : RunStop::Write);
        return;
    }
    if (!taken) {
        // Echoed but silent at the read-back: it takes writes at its address, then fell
        // silent. Anything else (an exception, no reply, the old offset read back): it does
        // not take them at its own address, only at 250, alone on its line.
        const BatchSensorState state = result.fate == WriteFate::ReadBackFailed
                                           ? BatchSensorState::NoReply
                                           : BatchSensorState::MustBeAlone;
        setSensorAside(sensor, state, NotTakenDetail(result));
    }
    changed();
    // Comes after the result is filed and before writeNext(), so the awaited write is in the
    // record and no further one leaves.
    if (m_cancelRequested) {
        end(RunOutcome::Cancelled, RunStop::Technician);
        return;
    }
    writeNext();
}

// The changed state is what makes writeNext(), onRound() and judge() pass over the sensor from now
// on. The caller sends recordChanged() afterwards.
void BatchCalibration::setSensorAside(BatchSensor& sensor, BatchSensorState state,
                                      const QString& detail) {
    sensor.state = state;
    sensor.stateDetail = detail;
    emit setAside(static_cast<std::uint8_t>(sensor.address), state, detail);
}

// Separates a partial run from a failed one. Only an offset read back equal counts; a write that
// was sent but not confirmed does not.
bool BatchCalibration::anyWritten() const {
    for (const BatchSensor& sensor : m_record.sensors) {
        for (const Quantity quantity : kQuantities) {
            const auto& q = sensor.quantity(quantity);
            if (q && q->calibrated.fate == WriteFate::ReadBackEqual)
                return true;
        }
    }
    return false;
}

void BatchCalibration::startSettling() {
    m_state = State::Settling;
    // Counts left from an earlier run would bring a sensor closer to being set aside.
    m_silentRounds.clear();
    // A sensor is still NotCalibrated here only if it was never set aside, which means that all
    // its writes were taken.
    const bool anyToSettle =
        std::any_of(m_record.sensors.cbegin(), m_record.sensors.cend(), [](const BatchSensor& s) {
            return s.state == BatchSensorState::NotCalibrated;
        });
    if (!anyToSettle) {
        end(anyWritten() ? RunOutcome::Partial : RunOutcome::Failed, RunStop::Write);
        return;
    }
    // Polling resumes once the line has finished telling the last read-back's end: a poll
    // started from within it could be taken by a listener further on for the answer to it.
    const int run = m_run;
    QMetaObject::invokeMethod(
        this,
        [this, run] {
            // The state alone is not enough: after a cancel, a new run could already be settling
            // when this queued step arrives. end() raises m_run, so the old step no longer matches
            // and does nothing.
            if (m_state != State::Settling || m_run != run)
                return;
            // Readings under the old offsets must not count toward the as-left values.
            m_watch->restartStability();
            if (!m_watch->resumePolling()) {
                end(RunOutcome::Partial, RunStop::WatchLost);
                return;
            }
            emit settling();
            changed();
        },
        Qt::QueuedConnection);
}

void BatchCalibration::onRound() {
    if (m_state == State::Armed) {
        if (!allStable(m_request))
            return;
        // begin() has already returned the state to Idle when it refuses, so the wait is over.
        // arm() returned long ago, which leaves the signal as the way to report the reason.
        if (const std::optional<BatchRefusal> refusal = begin(m_request))
            emit refused(*refusal);
        return;
    }
    if (m_state != State::Settling)
        return;
    bool waiting = false;
    bool anyLeft = false;
    for (BatchSensor& sensor : m_record.sensors) {
        if (sensor.state != BatchSensorState::NotCalibrated)
            continue;
        const auto address = static_cast<std::uint8_t>(sensor.address);
        // Indexing adds an address not seen before with a count of 0.
        int& silent = m_silentRounds[address];
        // One answer starts the count again: four silent rounds and then a reply give 0, while a
        // fifth silent round in a row sets the sensor aside.
        silent = m_watch->answering(address) ? 0 : silent + 1;
        if (silent >= kSilentRoundsBeforeSetAside) {
            // Its offsets are written; its as-left cannot be taken. The others go on.
            setSensorAside(sensor, BatchSensorState::NoReply,
                           QStringLiteral("stopped answering while settling"));
            changed();
            continue;
        }
        anyLeft = true;
        if (silent > 0) {
            waiting = true; // it may answer again
            continue;
        }
        for (const Quantity quantity : asked())
            waiting = waiting || !m_watch->stability(address, quantity).stable;
    }
    // With every sensor set aside there is nothing left to settle, and without this the run would
    // go on to judge an empty load.
    if (!anyLeft) {
        end(anyWritten() ? RunOutcome::Partial : RunOutcome::Failed, RunStop::None);
        return;
    }
    if (!waiting)
        judge();
}

void BatchCalibration::judge() {
    // Every sensor's as-left from this one round: the same minutes for all.
    for (BatchSensor& sensor : m_record.sensors) {
        if (sensor.state != BatchSensorState::NotCalibrated)
            continue;
        const auto address = static_cast<std::uint8_t>(sensor.address);
        takeTrace(sensor, true);
        for (const Quantity quantity : asked()) {
            const bool temperature = quantity == Quantity::Temperature;
            BatchQuantity& q = *sensor.quantity(quantity);
            const WindowStatistics stats = m_watch->stability(address, quantity).statistics;
            const UncertaintyBudget budget =
                ExpandedUncertainty({temperature ? m_request.reference.temperatureUncertainty
                                                 : m_request.reference.humidityUncertainty,
                                     stats.spread,
                                     temperature ? m_request.chamberUniformityTemperature
                                                 : m_request.chamberUniformityHumidity});
            q.asLeftUncertainty = budget;
            q.calibrated.asLeft = stats.mean;
            // The verdict uses the expanded uncertainty of the as-left value, not that of the
            // as-found one.
            q.calibrated.verdict =
                JudgeUnderRule(m_request.rule, q.calibrated.reference, q.calibrated.asFound,
                               stats.mean, q.calibrated.tolerance, budget.expanded);
        }
        // Marks the sensor as judged, whatever the verdict; whether it is within tolerance is kept
        // per quantity.
        sensor.state = BatchSensorState::Calibrated;
    }
    end(RunOutcome::Judged, RunStop::None);
}

void BatchCalibration::onWatchLost() {
    // Remembered for onWritten(), which may get its result after the watch has reported the loss.
    // begin() clears it.
    m_lost = true;
    switch (m_state) {
    case State::Armed:
        m_state = State::Idle;
        emit disarmed();
        return;
    case State::Settling:
        end(anyWritten() ? RunOutcome::Partial : RunOutcome::Failed, RunStop::WatchLost);
        return;
    case State::Writing: // the write under way ends with the port, and onWritten ends the run
    case State::Idle:
        return;
    }
}

void BatchCalibration::changed() {
    emit recordChanged(m_record);
}

void BatchCalibration::end(RunOutcome outcome, RunStop stop) {
    // Makes a settling step still waiting in the event queue out of date.
    ++m_run;
    // Ended between the last write and the polling's resumption, too.
    const bool wasWriting =
        m_state == State::Writing || (m_state == State::Settling && !m_watch->polling());
    // wasWriting has to be worked out before this line overwrites the state. Idle is set before
    // any signal goes out, so a slot of ended() may begin the next run.
    m_state = State::Idle;
    m_pending.clear();
    m_cancelRequested = false;
    m_record.outcome = outcome;
    m_record.stop = stop;
    m_record.finished = QDateTime::currentDateTime();
    // The technician needs the readings to decide what to do next; those under the old
    // offsets no longer count.
    if (stop != RunStop::WatchLost && m_line->isOpen() && !m_watch->polling()) {
        // The windows are emptied before polling resumes, so the first new reading already falls
        // into a fresh one.
        if (wasWriting)
            m_watch->restartStability();
        m_watch->resumePolling();
    }
    changed();
    emit ended(m_record);
}
