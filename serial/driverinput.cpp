#include "serial/driverinput.h"

#ifdef Q_OS_LINUX
#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

void DriverInput::opened() {
    m_wakeCount = 1;
    m_known = true;
}

bool DriverInput::mayHoldBytes() const {
#ifdef Q_OS_LINUX
    return !m_known || m_wakeCount > 1;
#else
    return false;
#endif
}

void DriverInput::setWakeCount(int bytes) {
    const int count = qBound(1, bytes, kMaxWakeCount);
    if (m_known && count == m_wakeCount)
        return; // the count is mostly the same from one reply to the next
#ifdef Q_OS_LINUX
    termios line{};
    m_known = ::tcgetattr(m_port.handle(), &line) == 0;
    if (!m_known)
        return; // tried again on the next call; a vanished device is reported by its hang-up
    line.c_cc[VMIN] = static_cast<cc_t>(count);
    line.c_cc[VTIME] = 0; // a timer in the driver would report single bytes again
    m_known = ::tcsetattr(m_port.handle(), TCSANOW, &line) == 0;
    if (m_known)
        m_wakeCount = count;
#endif
}

qsizetype DriverInput::waiting() const {
#ifdef Q_OS_LINUX
    int count = 0;
    if (::ioctl(m_port.handle(), FIONREAD, &count) == 0 && count > 0)
        return count;
#endif
    return 0;
}

QByteArray DriverInput::take() {
    QByteArray bytes;
#ifdef Q_OS_LINUX
    const qsizetype count = waiting();
    if (count <= 0)
        return bytes;
    bytes.resize(count);
    // The port is non-blocking: a read returns what waits, however few, whatever VMIN says.
    ssize_t n;
    do {
        n = ::read(m_port.handle(), bytes.data(), static_cast<size_t>(count));
    } while (n < 0 && errno == EINTR);
    bytes.resize(n > 0 ? n : 0);
#endif
    return bytes;
}
