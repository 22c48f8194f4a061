/*
 * Opens the simulator's end of a serial line, either a fresh pseudo-terminal or an existing
 * device, and can name it with a symbolic link. open() puts the terminal into raw mode, makes the
 * descriptor non-blocking and creates the link last, calling close() if that fails. The two speed
 * functions translate between termios constants and plain rates for open(), setDeviceBaud() and
 * baud(). An open line must be closed before open() is called again, since open() overwrites the
 * stored descriptors.
 */
#include "sim/line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

// Returns 0 for a constant outside the table, which Line::baud() takes as unknown and replaces
// with 9600.
int baudFromSpeed(unsigned speed) {
    switch (speed) {
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

// Only the four rates that the sensor's rate register accepts are known here; others fall back to
// B9600, so 38400 gives B9600 although baudFromSpeed() can name it.
unsigned speedFromBaud(int baud) {
    switch (baud) {
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 19200:
        return B19200;
    default:
        return B9600;
    }
}

bool Line::open(const std::string& device, const std::string& link, int baud) {
    if (device.empty()) {
        int master = -1;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
            std::fprintf(stderr, "kv4627s-sim: cannot create a pseudo-terminal: %s\n",
                         std::strerror(errno));
            return false;
        }
        // Raw, so the pty never echoes a request back before the tool has opened the port.
        termios tio{};
        tcgetattr(slave, &tio);
        cfmakeraw(&tio);
        cfsetispeed(&tio, B9600);
        cfsetospeed(&tio, B9600);
        tcsetattr(slave, TCSANOW, &tio);
        const char* name = ttyname(slave);
        m_path = name ? name : "";
        m_fd = master;
        m_keepSlave = slave;
        fcntl(m_keepSlave, F_SETFD, FD_CLOEXEC);
    } else {
        m_fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        if (m_fd < 0) {
            std::fprintf(stderr, "kv4627s-sim: cannot open %s: %s\n", device.c_str(),
                         std::strerror(errno));
            return false;
        }
        m_path = device;
        m_isDevice = true;
        termios tio{};
        if (tcgetattr(m_fd, &tio) == 0) {
            // A real line runs at the sensor's own baud rate, 8N1.
            cfmakeraw(&tio);
            // CLOCAL ignores the modem control lines, so a cable without carrier detect still
            // works; CREAD enables the receiver.
            tio.c_cflag |= CLOCAL | CREAD;
            cfsetispeed(&tio, speedFromBaud(baud));
            cfsetospeed(&tio, speedFromBaud(baud));
            tcsetattr(m_fd, TCSANOW, &tio);
        }
    }
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    fcntl(m_fd, F_SETFD, FD_CLOEXEC);

    m_link = link;
    if (!m_link.empty()) {
        struct stat st {};
        // lstat() looks at the link itself, so a dangling one is found too; a regular file of that
        // name is left alone and makes symlink() fail.
        if (lstat(m_link.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            ::unlink(m_link.c_str()); // a stale link of an earlier run
        if (symlink(m_path.c_str(), m_link.c_str()) != 0) {
            std::fprintf(stderr, "kv4627s-sim: cannot create link %s: %s\n", m_link.c_str(),
                         std::strerror(errno));
            close();
            return false;
        }
        m_linkMade = true;
    }
    return true;
}

void Line::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_keepSlave >= 0)
        ::close(m_keepSlave);
    m_fd = -1;
    m_keepSlave = -1;
    m_isDevice = false;
    if (m_linkMade) {
        // Only remove the link if it is still ours.
        char target[4096];
        // readlink() adds no terminator, so n gives the length of the target.
        const ssize_t n = readlink(m_link.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == m_path)
            ::unlink(m_link.c_str());
        m_linkMade = false;
    }
}

void Line::setDeviceBaud(int baud) {
    termios tio{};
    if (!m_isDevice || m_fd < 0 || tcgetattr(m_fd, &tio) != 0)
        return;
    cfsetispeed(&tio, speedFromBaud(baud));
    cfsetospeed(&tio, speedFromBaud(baud));
    // TCSADRAIN lets bytes already written leave at the old rate before the new one applies.
    tcsetattr(m_fd, TCSADRAIN, &tio);
}

int Line::baud() const {
    const int fd = m_keepSlave >= 0 ? m_keepSlave : m_fd;
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        const int baud = baudFromSpeed(cfgetospeed(&tio));
        if (baud > 0)
            return baud;
    }
    return 9600;
}

} // namespace sim
