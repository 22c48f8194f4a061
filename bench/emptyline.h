#pragma once

#include <string>

// A pseudo-terminal with nothing on the line: whatever a program writes to its port is read
// here and never answered. The bench keeps the port side open too, so the line never hangs up
// between a program's open and close.
class EmptyLine {
public:
    EmptyLine();
    ~EmptyLine();
    EmptyLine(const EmptyLine&) = delete;
    EmptyLine& operator=(const EmptyLine&) = delete;

    bool ok() const { return !m_port.empty(); }
    const std::string& port() const { return m_port; } // the path a program opens
    int lineFd() const { return m_master; }            // what it writes arrives here

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_port;
};
