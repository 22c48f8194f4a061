#include "sensorlink/sensorlink.h"

#include "sensorlink/linetiming.h"

#include "codec/replycheck.h"

namespace {

std::chrono::milliseconds WholeMilliseconds(std::chrono::microseconds us) {
    return std::chrono::milliseconds{(us.count() + 999) / 1000};
}

QString OpenErrorText(const QString& device, QSerialPort::SerialPortError error,
                      const QString& detail) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return QStringLiteral("%1: no such port").arg(device);
    case QSerialPort::PermissionError:
        return QStringLiteral("%1: in use by another program, or not yours to open (%2)")
            .arg(device, detail);
    default:
        return QStringLiteral("%1: cannot open (%2)").arg(device, detail);
    }
}

} // namespace

SensorLink::SensorLink(QObject* parent) : ExchangeLine(parent) {
    for (QTimer* timer : {&m_gapTimer, &m_silenceTimer, &m_timeoutTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&m_gapTimer, &QTimer::timeout, this, &SensorLink::writeRequest);
    connect(&m_silenceTimer, &QTimer::timeout, this, &SensorLink::onSilence);
    connect(&m_timeoutTimer, &QTimer::timeout, this, &SensorLink::onTimeout);
    connect(&m_port, &QSerialPort::readyRead, this, &SensorLink::onReadyRead);
    connect(&m_port, &QSerialPort::bytesWritten, this, &SensorLink::onBytesWritten);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SensorLink::onError);
}

SensorLink::~SensorLink() {
    // No signals from a link that is going away.
    m_port.disconnect(this);
    m_port.close();
}

bool SensorLink::open(const QString& device, int baud) {
    close();
    m_device = device;
    m_baud = baud;
    m_errorText.clear();
    m_problem = LinkProblem::None;
    m_systemDetail.clear();
    if (device.isEmpty()) {
        m_errorText = QStringLiteral("no port given");
        m_problem = LinkProblem::NotFound;
        return false;
    }
    m_port.setPortName(device);
    m_port.setBaudRate(baud);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_errorText = OpenErrorText(device, m_port.error(), m_port.errorString());
        m_systemDetail = m_port.errorString();
        switch (m_port.error()) {
        case QSerialPort::DeviceNotFoundError:
            m_problem = LinkProblem::NotFound;
            break;
        case QSerialPort::PermissionError:
            m_problem = LinkProblem::InUse;
            break;
        default:
            m_problem = LinkProblem::CannotOpen;
            break;
        }
        return false;
    }
    m_port.clear(QSerialPort::AllDirections);
    m_sinceLastByte.invalidate();
    return true;
}

void SensorLink::close() {
    if (m_current)
        cancel();
    m_port.close();
}

bool SensorLink::isOpen() const {
    return m_port.isOpen();
}

bool SensorLink::setBaudRate(int baud) {
    if (busy())
        return false;
    if (m_port.isOpen() && !m_port.setBaudRate(baud))
        return false;
    m_baud = baud;
    return true;
}

bool SensorLink::start(const LinkRequest& request) {
    if (!m_port.isOpen() || m_current)
        return false;
    m_current = request;
    m_written = false;
    m_heldWhole = false;
    m_reply.clear();
    // Whatever came in since the last exchange answers nothing that is asked now.
    if (const QByteArray stale = m_port.readAll(); !stale.isEmpty())
        emit frameReceived(stale);
    m_port.clear(QSerialPort::Input);
    // Modbus wants the line quiet for 3.5 characters between frames.
    const auto gap = WholeMilliseconds(SilenceGap(m_baud));
    if (m_sinceLastByte.isValid() && m_sinceLastByte.elapsed() < gap.count()) {
        m_gapTimer.start(gap - std::chrono::milliseconds{m_sinceLastByte.elapsed()});
        return true;
    }
    writeRequest();
    return true;
}

void SensorLink::writeRequest() {
    if (!m_current || !m_port.isOpen())
        return;
    m_sinceStart.start();
    m_timeoutTimer.start(replyTimeout());
    m_written = true;
    m_left = false;
    m_overdue = false;
    const QByteArray bytes = m_current->bytes;
    const qint64 written = m_port.write(bytes);
    m_sinceLastByte.start();
    emit frameSent(bytes);
    if (written != bytes.size() && m_current && m_port.isOpen())
        loseDevice(QStringLiteral("%1: cannot write (%2)").arg(m_device, m_port.errorString()),
                   LinkProblem::CannotWrite);
}

std::chrono::milliseconds SensorLink::replyTimeout() const {
    return ReplyTimeout(m_baud, m_current->bytes.size(), m_current->replySize, m_extraWait);
}

void SensorLink::onBytesWritten() {
    // QSerialPort hands a request to the driver from the event loop, later than write() when
    // the window is busy: the wait for the reply starts again once it has really gone.
    if (!m_current || !m_written || m_left || m_port.bytesToWrite() > 0)
        return;
    m_left = true;
    m_timeoutTimer.start(replyTimeout());
}

void SensorLink::onReadyRead() {
    const QByteArray data = m_port.readAll();
    if (data.isEmpty())
        return;
    m_sinceLastByte.start();
    if (!m_current || !m_written) {
        emit frameReceived(data);
        return;
    }
    m_reply += data;
    if (m_current->listenThrough && m_heldWhole) {
        // Bytes after a whole reply: another device answered too. Its reply is taken whole, to
        // the first silence, so that none of it is left for the next exchange.
        m_silenceTimer.start(WholeMilliseconds(FrameEndSilence(m_baud)));
        return;
    }
    if (ReplyComplete(*m_current, m_reply)) {
        if (!m_current->listenThrough) {
            finish();
            return;
        }
        // A request every sensor answers: the rest of its window is listened to, for a second
        // reply that comes after the first without overlapping it.
        m_heldWhole = true;
        m_silenceTimer.stop();
        return;
    }
    // A frame whose size is known waits for the rest until the timeout: a USB adapter
    // delivers a frame in latency-timer packets, with pauses inside it longer than 3.5
    // characters. Bytes of no known size, or whose CRC is wrong at that size, end at the
    // first silence longer than such a pause.
    const ReplyCheck check = CheckReply(m_reply, m_current->bytes);
    if (check.expectedSize && m_reply.size() < *check.expectedSize)
        m_silenceTimer.stop();
    else
        m_silenceTimer.start(WholeMilliseconds(FrameEndSilence(m_baud)));
}

void SensorLink::onSilence() {
    if (m_current && !m_reply.isEmpty())
        finish();
}

void SensorLink::onTimeout() {
    if (!m_current)
        return;
    // A request still in the port's buffer has not been asked yet; one more timeout for it, so
    // that a write that never leaves still ends the exchange.
    if (!m_left && !m_overdue && !m_heldWhole) {
        m_overdue = true;
        m_timeoutTimer.start(replyTimeout());
        return;
    }
    finish();
}

void SensorLink::onError(QSerialPort::SerialPortError error) {
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        // A vanished device reports read errors in a storm while the port stays open; only
        // closing it ends them.
        if (m_port.isOpen())
            loseDevice(
                QStringLiteral("%1: the port is gone (%2)").arg(m_device, m_port.errorString()),
                LinkProblem::Gone);
        break;
    default:
        break;
    }
}

void SensorLink::loseDevice(const QString& reason, LinkProblem problem) {
    m_systemDetail = m_port.errorString();
    m_port.close();
    m_errorText = reason;
    m_problem = problem;
    if (m_current)
        finish(Outcome::PortLost);
    emit portLost(reason);
}

void SensorLink::cancel() {
    if (m_current)
        finish(Outcome::Cancelled);
}

void SensorLink::finish(std::optional<Outcome> forced) {
    m_gapTimer.stop();
    m_silenceTimer.stop();
    m_timeoutTimer.stop();
    // A request that never left must not go out later, at another rate or glued to the next.
    if (m_written && !m_left && m_port.isOpen() && m_port.bytesToWrite() > 0)
        m_port.clear(QSerialPort::Output);
    ExchangeResult result;
    result.request = *m_current;
    result.reply = m_reply;
    result.baud = m_baud;
    result.elapsed = std::chrono::milliseconds{m_written ? m_sinceStart.elapsed() : 0};
    if (forced)
        result.verdict.outcome = *forced;
    else
        result.verdict = JudgeReply(result.request, result.reply);
    // Cleared before the signals, so that a slot may start the next exchange.
    m_current.reset();
    m_reply.clear();
    m_heldWhole = false;
    if (!result.reply.isEmpty())
        emit frameReceived(result.reply);
    emit finished(result);
}
