/*
 * Runs a calibration as a small state machine driven by signals. begin() checks the request, works
 * out the new offsets and queues them; writeNext() and onWritten() then take turns until the queue
 * is empty, and onPolled() judges the readings that follow. The phase decides which signals count:
 * write results matter only in Writing and polls only in Settling, so late ones are dropped. A run
 * that begins stops the watch, and the watch is started again after the last write or by fail().
 */
#include "assistantwindow/calibrationrun.h"

#include "assistantwindow/watchsession.h"
#include "calibration/offset.h"
#include "sensorlink/sensorlink.h"

namespace {

QString QuantityName(int k) {
    return k == 0 ? CalibrationRun::tr("温度") : CalibrationRun::tr("湿度");
}

} // namespace

CalibrationRun::CalibrationRun(SensorLink* link, WatchSession* watch, QObject* parent)
    : QObject(parent), m_link(link), m_watch(watch), m_write(link) {
    connect(&m_write, &OffsetWrite::finished, this, &CalibrationRun::onWritten);
    connect(m_watch, &WatchSession::polled, this, &CalibrationRun::onPolled);
}

std::optional<CalibratedQuantity>& CalibrationRun::quantity(int k) {
    return k == 0 ? m_record.temperature : m_record.humidity;
}

// Everything is worked out in local variables first, so a refusal for either quantity leaves the
// run's state and the watch untouched and nothing is written. The window need not be stable here;
// it only has to hold readings.
QString CalibrationRun::begin(const CalibrationRequest& request, bool severalOnPort) {
    if (m_phase != Phase::Idle)
        return tr("校准正在进行。");
    if (!request.temperatureReference && !request.humidityReference)
        return tr("请至少填写一个参考值（温度或湿度）。");
    if (severalOnPort)
        return tr("查找在此串口上发现了不止一个传感器。写入发往地址 250，线上每个传感器都会收到，"
                  "所以拒绝写入：请只接这一个传感器后重新查找。");
    const std::optional<SensorReading> last = m_watch->lastReading();
    if (!last)
        return tr("还没有读数：请先在“观察”中读到这个传感器。");

    CalibrationRecord record;
    record.started = QDateTime::currentDateTime();
    record.port = m_watch->target().port;
    record.baud = m_watch->target().baud;
    record.address = m_watch->target().address;
    QList<Pending> pending;
    for (int k = 0; k < 2; ++k) {
        const std::optional<double> reference =
            k == 0 ? request.temperatureReference : request.humidityReference;
        if (!reference)
            continue;
        const WindowStatistics stats =
            m_watch->stability(k == 0 ? Quantity::Temperature : Quantity::Humidity).statistics;
        if (stats.count == 0)
            return tr("%1：稳定窗口内没有读数。").arg(QuantityName(k));
        CalibratedQuantity q;
        q.reference = *reference;
        q.tolerance = k == 0 ? request.temperatureTolerance : request.humidityTolerance;
        q.asFound = stats.mean;
        // As-found is a mean over the window, but the offset in force comes from the latest single
        // reading, which carries it in hundredths: 37 becomes 0.37.
        q.offsetBefore = (k == 0 ? last->temperatureOffset : last->humidityOffset) / 100.0;
        const OffsetProposal proposal = ProposeOffset(q.offsetBefore, q.reference, q.asFound);
        if (proposal.refusal == OffsetProposal::Refusal::OutOfRange)
            return tr("%1：新的修正值 %2 超出 -10 到 10 "
                      "的范围，传感器不接受。请检查参考值和传感器。")
                .arg(QuantityName(k), QString::number(proposal.offset, 'f', 2));
        if (proposal.refusal != OffsetProposal::Refusal::None)
            return tr("%1：无法算出修正值。").arg(QuantityName(k));
        q.offsetAfter = proposal.offset;
        (k == 0 ? record.temperature : record.humidity) = q;
        pending.append({k, proposal.hundredths});
    }

    m_record = record;
    m_pending = pending;
    // Set before writeNext(), because onWritten() ignores results in any other phase.
    m_phase = Phase::Writing;
    m_watch->stop();
    emit stepReached(tr("校准开始：校准前读数取稳定窗口内的平均值。"));
    writeNext();
    return {};
}

void CalibrationRun::cancel() {
    if (m_phase == Phase::Idle)
        return;
    m_write.cancel();
    m_phase = Phase::Idle;
    m_pending.clear();
}

void CalibrationRun::writeNext() {
    if (m_pending.isEmpty()) {
        m_record.written = QDateTime::currentDateTime();
        // Stability restarts before polling does, so that as-left is not judged on readings taken
        // under the old offsets. The phase is already Settling when the watch starts, so its first
        // poll is not ignored.
        m_phase = Phase::Settling;
        m_watch->restartStability();
        if (!m_watch->start(m_watch->target(), m_watch->interval())) {
            fail(tr("修正值已写入，但无法继续观察：%1").arg(m_watch->errorText()));
            return;
        }
        emit stepReached(tr("修正值已写入并读回一致。正在等待读数重新稳定……"));
        return;
    }
    // The entry stays at the head of the queue while its write is under way; onWritten() removes
    // it.
    const Pending next = m_pending.first();
    emit stepReached(
        tr("正在写入%1修正值 %2 ……")
            .arg(QuantityName(next.k), QString::number(next.hundredths / 100.0, 'f', 2)));
    m_write.start(static_cast<std::uint8_t>(m_record.address), next.k, next.hundredths);
}

// Only a verified write moves on to the next quantity; any other status ends the run and fail()
// drops the rest of the queue. With both quantities queued, a failure on humidity therefore leaves
// the new temperature offset in the sensor, as nothing here restores it.
void CalibrationRun::onWritten(const OffsetWriteResult& result) {
    if (m_phase != Phase::Writing)
        return;
    const Pending done = m_pending.takeFirst();
    using Status = OffsetWriteResult::Status;
    const QString name = QuantityName(done.k);
    switch (result.status) {
    case Status::Verified:
        writeNext();
        return;
    case Status::Refused:
        fail(tr("拒绝写入%1修正值：写入前的地址查询没有得到这个传感器（地址 %2）干净的应答（%3）。"
                "写入发往地址 250，线上每个传感器都会收到：请只接这一个传感器。")
                 .arg(name)
                 .arg(m_record.address)
                 .arg(result.message));
        return;
    case Status::WriteUnconfirmed:
        fail(tr("%1修正值已发出，但写入的应答不正确（%2）：可能已写入，也可能没有。"
                "不会自动重写：请先在“观察”中看修正值再决定。")
                 .arg(name, result.message));
        return;
    case Status::ReadBackDiffers:
        fail(tr("%1修正值读回与写入的不同（%2）。").arg(name, result.message));
        return;
    case Status::ReadBackFailed:
        fail(tr("%1修正值已写入，但读回没有得到干净的应答（%2）。").arg(name, result.message));
        return;
    case Status::PortLost:
        fail(tr("写入%1修正值时出错：%2。不会自动重写：接好后请先读回修正值。")
                 .arg(name, m_watch->linkProblemText()));
        return;
    case Status::Cancelled:
        fail(tr("写入%1修正值已取消。").arg(name));
        return;
    case Status::BadValue:
        fail(tr("%1修正值无法写入寄存器（%2）。").arg(name, result.message));
        return;
    }
}

// Waits until each requested quantity is stable on the same poll; one that was not requested
// cannot hold the run up. If temperature settles at poll 10 and humidity at poll 14, both as-left
// means are taken at poll 14.
void CalibrationRun::onPolled() {
    if (m_phase != Phase::Settling)
        return;
    const bool temperature = m_record.temperature.has_value();
    const bool humidity = m_record.humidity.has_value();
    const Stability t = m_watch->stability(Quantity::Temperature);
    const Stability h = m_watch->stability(Quantity::Humidity);
    if ((temperature && !t.stable) || (humidity && !h.stable))
        return;
    if (temperature) {
        auto& q = *m_record.temperature;
        q.asLeft = t.statistics.mean;
        q.verdict = JudgeAsLeft(q.reference, q.asFound, q.asLeft, q.tolerance);
    }
    if (humidity) {
        auto& q = *m_record.humidity;
        q.asLeft = h.statistics.mean;
        q.verdict = JudgeAsLeft(q.reference, q.asFound, q.asLeft, q.tolerance);
    }
    m_record.finished = QDateTime::currentDateTime();
    // Idle before the signal, so a receiver that asks for the phase sees the run as over.
    m_phase = Phase::Idle;
    emit finished(m_record);
}

// The run is closed before the watch restarts, so polls that follow are not taken for as-left
// readings. The signal goes out last, when the state is settled.
void CalibrationRun::fail(const QString& message) {
    m_phase = Phase::Idle;
    m_pending.clear();
    // The technician needs to see the sensor's readings to decide what to do next.
    if (m_link->isOpen() && !m_watch->running())
        m_watch->start(m_watch->target(), m_watch->interval());
    emit failed(message);
}
