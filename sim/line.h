#pragma once

#include <string>

namespace sim {

// The sensor's end of the serial line: the master side of a new pseudo-terminal, or an existing
// serial device, plus the optional symbolic link that names it for the tool.
class Line {
public:
    ~Line() { close(); }

    // device empty: a new pseudo-terminal; otherwise that device, set to baud, 8N1.
    // Errors go to stderr; false when the line could not be opened.
    bool open(const std::string& device, const std::string& link, int baud);
    // Closes the line and removes the link if it still points at this line.
    void close();

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    // The baud rate the tool's end is set to (on a device, the device's), 9600 when unknown.
    int baud() const;
    // A device is set to the new rate; a pty's rate is the tool's to set.
    void setDeviceBaud(int baud);

private:
    int m_fd = -1;        // the pty master, or the device
    int m_keepSlave = -1; // our own slave fd keeps the pty alive while the tool reopens it
    bool m_isDevice = false;
    std::string m_path;
    std::string m_link;
    bool m_linkMade = false;
};

int baudFromSpeed(unsigned speed);
unsigned speedFromBaud(int baud);

} // namespace sim
