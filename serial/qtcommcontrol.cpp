#include "serial/qtcommcontrol.h"

#include "serial/portnames.h"

#include <QStringList>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_UNIX
#include <poll.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

QtCommControl::QtCommControl(QObject* parent)
    : CommControl(parent),
      m_events(
          this, [this](int kind) { return kind != kCommEventReceive || receiveDue(); },
          [this](int kind) {
              m_commEvent = kind;
              emit onComm();
          }),
      m_driver(m_port) {
    connect(&m_port, &QSerialPort::readyRead, this, &QtCommControl::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtCommControl::onError);
}

QtCommControl::~QtCommControl() {
    m_closing = true; // no device-lost report from the port's own teardown
    if (m_port.isOpen())
        m_port.close();
}

bool QtCommControl::setCommPort(int port) {
    if (m_port.isOpen() || port < 1 || port > 25)
        return false;
    m_portNumber = port;
    return true;
}

std::optional<int> QtCommControl::commPort() const {
    return m_portNumber;
}

std::optional<QtCommControl::LineSettings> QtCommControl::parseSettings(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    LineSettings s;

    bool ok = false;
    const int baud = fields[0].trimmed().toInt(&ok);
    if (!ok || baud <= 0)
        return std::nullopt;
    s.baud = baud;

    const QString parity = fields[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    const int dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || dataBits < 5 || dataBits > 8)
        return std::nullopt;
    s.dataBits = static_cast<QSerialPort::DataBits>(dataBits);

    const QString stop = fields[3].trimmed();
    if (stop == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (stop == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt; // 1.5 stop bits exist only on Windows drivers
    return s;
}

bool QtCommControl::applySettings(const LineSettings& s) {
    return m_port.setBaudRate(s.baud) && m_port.setParity(s.parity) &&
           m_port.setDataBits(s.dataBits) && m_port.setStopBits(s.stopBits) &&
           m_port.setFlowControl(QSerialPort::NoFlowControl);
}

bool QtCommControl::setSettings(const QString& text) {
    const std::optional<LineSettings> s = parseSettings(text);
    if (!s)
        return false;
    // An open port changes its line at once: the next request already goes at the new rate.
    if (m_port.isOpen()) {
        const bool applied = applySettings(*s);
        if (!applied) {
            m_lastError = m_port.errorString();
            applySettings(m_settings);
        }
        m_driver.forget();
        wakeForMissingBytes();
        if (!applied)
            return false;
    }
    m_settings = *s;
    return true;
}

std::optional<bool> QtCommControl::portOpen() const {
    return m_port.isOpen();
}

bool QtCommControl::setPortOpen(bool open) {
    if (!open) {
        if (m_port.isOpen())
            closePort();
        return true;
    }
    if (m_port.isOpen()) {
        m_lastError = QStringLiteral("already open");
        return false;
    }
    // Which device COMn is, is asked again at every open: an adapter plugged in meanwhile
    // counts, and a COMn with no port behind it opens nothing.
    const QString device = DevicePathForPort(m_portNumber);
    if (device.isEmpty()) {
        m_lastError = QStringLiteral("no serial port behind COM%1").arg(m_portNumber);
        return false;
    }
    m_port.setPortName(device);
    applySettings(m_settings);
    // Bounds QSerialPort's own buffer; ours drains it on every readyRead.
    m_port.setReadBufferSize(kInputCapacity);
    if (!m_port.open(QIODevice::ReadWrite)) {
        // DeviceNotFoundError for a missing device; PermissionError also for a port that
        // another process holds (its lock file, or TIOCEXCL).
        m_lastError = m_port.errorString();
        m_port.clearError();
        return false;
    }
    if (!applySettings(m_settings)) {
        m_lastError = m_port.errorString();
        closePort();
        return false;
    }
    m_input.clear();
    m_overflowReported = false;
    m_errorsWithoutData = 0;
    m_portReads = 0;
    m_events.clear();
    m_driver.opened();
    wakeForMissingBytes();
    takeLineErrorCounts(false);
    return true;
}

void QtCommControl::closePort() {
    m_closing = true;
    m_port.close();
    m_port.clearError();
    m_closing = false;
    m_input.clear();
    m_overflowReported = false;
    m_lineCountsAvailable = false;
    m_events.clear();
}

bool QtCommControl::setInputMode(int mode) {
    // Both modes hand out the bytes as they came; only binary is used.
    return mode == 0 || mode == 1;
}

bool QtCommControl::setInputLen(int len) {
    if (len < 0)
        return false;
    m_inputLen = len;
    return true;
}

bool QtCommControl::setInBufferCount(int count) {
    if (count != 0)
        return false;
    m_input.clear();
    m_overflowReported = false;
    if (m_port.isOpen()) {
        // Bytes the driver held back may carry line errors; they are counted before going.
        takeLineErrorCounts(true);
        m_port.clear(QSerialPort::Input);
        wakeForMissingBytes();
    }
    return true;
}

bool QtCommControl::setOutBufferCount(int count) {
    if (count != 0)
        return false;
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
    return true;
}

bool QtCommControl::setSThreshold(int count) {
    return count == 0; // no transmit events are offered
}

bool QtCommControl::setRThreshold(int count) {
    if (count < 0 || count > kInputCapacity)
        return false;
    m_rThreshold = count;
    postReceiveIfDue();
    // A lower threshold may already be met by bytes the driver holds back: lowering what it
    // waits for reports them on the next pass of the event loop.
    wakeForMissingBytes();
    return true;
}

bool QtCommControl::output(const QByteArray& bytes) {
    if (!m_port.isOpen())
        return false;
    if (bytes.isEmpty())
        return true;
    if (m_port.write(bytes) != bytes.size()) {
        m_lastError = m_port.errorString();
        return false;
    }
    // QSerialPort only queues the bytes and writes them on a later pass of the event loop,
    // after any repaint: hand them to the driver now so the request leaves at once.
    m_port.flush();
    return true;
}

std::optional<QByteArray> QtCommControl::input() {
    if (!m_port.isOpen())
        return std::nullopt;
    takeHeldInput();
    const qsizetype n =
        m_inputLen == 0 ? m_input.size() : qMin<qsizetype>(m_inputLen, m_input.size());
    QByteArray taken = m_input.left(n);
    m_input.remove(0, n);
    m_overflowReported = false;
    wakeForMissingBytes();
    return taken;
}

std::optional<int> QtCommControl::commEvent() const {
    return m_commEvent;
}

bool QtCommControl::receiveDue() const {
    return m_port.isOpen() && m_rThreshold > 0 && m_input.size() >= m_rThreshold;
}

void QtCommControl::postReceiveIfDue() {
    if (receiveDue())
        m_events.post(kCommEventReceive);
}

qsizetype QtCommControl::bufferedCount() const {
    const qsizetype held = m_port.isOpen() && m_driver.mayHoldBytes() ? m_driver.waiting() : 0;
    return qMin(m_input.size() + held, kInputCapacity);
}

void QtCommControl::onReadyRead() {
    // The handler may run from here. QSerialPort does not report what it reads while this
    // report of its own is still running, as it is when the handler opens a message box, so
    // those bytes are taken once the handler has returned.
    do {
        m_events.deliverAfter([this] {
            ++m_portReads;
            takeArrived(m_port.readAll());
        });
    } while (m_port.isOpen() && m_port.bytesAvailable() > 0);
}

// Bytes the driver holds back below the count it waits for, taken now because someone asks
// for the input.
void QtCommControl::takeHeldInput() {
    if (!m_driver.mayHoldBytes())
        return;
    QByteArray held = m_port.bytesAvailable() > 0 ? m_port.readAll() : QByteArray();
    held += m_driver.take();
    if (held.isEmpty())
        return;
    ++m_portReads;
    takeArrived(held);
}

void QtCommControl::takeArrived(const QByteArray& chunk) {
    if (!chunk.isEmpty())
        m_errorsWithoutData = 0;
    const qsizetype room = kInputCapacity - m_input.size();
    if (chunk.size() > room) {
        m_input.append(chunk.constData(), room);
        if (!m_overflowReported) {
            m_overflowReported = true;
            m_events.post(kCommEventRxOver);
        }
    } else {
        m_input.append(chunk);
    }
    takeLineErrorCounts(true);
    postReceiveIfDue();
    wakeForMissingBytes();
}

// While the threshold is not met, the driver reports the line only once all the missing
// bytes have come. Once it is met, or with no threshold, the count is left as it is: the
// next arrival of that many bytes is read as usual, and Input takes whatever is held back.
void QtCommControl::wakeForMissingBytes() {
    const qsizetype missing = m_rThreshold - m_input.size();
    if (m_port.isOpen() && m_rThreshold > 0 && missing > 0)
        m_driver.setWakeCount(static_cast<int>(qMin<qsizetype>(missing, kInputCapacity)));
}

void QtCommControl::onError(QSerialPort::SerialPortError error) {
    if (m_closing || !m_port.isOpen())
        return;
    switch (error) {
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::ResourceError:
    case QSerialPort::PermissionError:
    case QSerialPort::UnknownError:
        break;
    default:
        return; // a setting the line refused, already answered by the call that made it
    }
    // No kind of error tells a pulled adapter from a live port. QSerialPort reports a pulled
    // adapter on Windows as a resource error (the driver ends the pending wait or read with
    // "operation aborted", "device removed" or "bad command"), as a permission error when a
    // completion says "access denied", or an unknown one for a driver's own code; on Linux
    // as a read error (the hung-up line reads as empty). A live port gives the same kinds:
    // a purge ends a pending read as aborted, a read finds the input discarded since its
    // notice. So the device itself is asked, and a live one gets a budget of errors.
    if (deviceGone() || ++m_errorsWithoutData >= kErrorsBeforeGivingUp ||
        !resumeAfterError(error)) {
        // Closing also stops QSerialPort repeating the error at full speed from its read
        // notifier, which it does on Linux while the port stays open.
        m_lastError = m_port.errorString();
        closePort();
        m_events.post(kCommEventDeviceLost);
    }
}

// Whether the device behind the open port has gone (adapter pulled, other end of a pty
// closed), asked without waiting.
bool QtCommControl::deviceGone() const {
#ifdef Q_OS_UNIX
    pollfd line{static_cast<int>(m_port.handle()), POLLIN, 0};
    if (::poll(&line, 1, 0) < 0)
        return true;
    return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#elif defined(Q_OS_WIN)
    // Once its device is removed, every request on the handle fails.
    DWORD errors = 0;
    COMSTAT status{};
    return ::ClearCommError(m_port.handle(), &errors, &status) == 0;
#else
    return true;
#endif
}

// Keeps a live port working after an error: false if it could not.
bool QtCommControl::resumeAfterError(QSerialPort::SerialPortError error) {
    m_port.clearError();
#ifdef Q_OS_WIN
    // QSerialPort's Windows backend stops its overlapped I/O at the first failed one: no
    // further wait, read or write is started until the port is opened again.
    Q_UNUSED(error);
    m_closing = true;
    m_port.close();
    m_closing = false;
    if (!m_port.open(QIODevice::ReadWrite) || !applySettings(m_settings))
        return false;
    m_driver.opened();
    wakeForMissingBytes();
#else
    // After a resource error QSerialPort stops watching the line until the next read.
    if (error == QSerialPort::ResourceError) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_port.isOpen())
                    onReadyRead();
            },
            Qt::QueuedConnection);
    }
#endif
    return true;
}

// Qt 6 no longer reports parity, framing or break conditions. Linux drivers of real UARTs
// still count them (and overruns), so those counts are compared after each arrival.
void QtCommControl::takeLineErrorCounts(bool report) {
#ifdef Q_OS_LINUX
    if (report && !m_lineCountsAvailable)
        return;
    serial_icounter_struct counts{};
    if (::ioctl(m_port.handle(), TIOCGICOUNT, &counts) != 0) {
        m_lineCountsAvailable = false;
        return;
    }
    if (report) {
        if (counts.frame != m_frameErrors)
            m_events.post(kCommEventFrame);
        if (counts.parity != m_parityErrors)
            m_events.post(kCommEventRxParity);
        if (counts.overrun + counts.buf_overrun != m_overruns)
            m_events.post(kCommEventOverrun);
        if (counts.brk != m_breaks)
            m_events.post(kCommEventBreak);
    }
    m_frameErrors = counts.frame;
    m_parityErrors = counts.parity;
    m_overruns = counts.overrun + counts.buf_overrun;
    m_breaks = counts.brk;
    m_lineCountsAvailable = true;
#else
    Q_UNUSED(report);
#endif
}
