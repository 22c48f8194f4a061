#pragma once

#include <QByteArray>
#include <QSerialPort>

// The input the serial driver still holds for an open port, beneath QSerialPort's buffer.
//
// On Linux the terminal's VMIN, with VTIME 0, also decides when poll() reports the line
// readable: the driver keeps arriving bytes to itself until that many wait (a hang-up is
// reported at once all the same). Raised to the number of bytes a reply still lacks, it
// lets a reply that comes byte by byte wake the tool once, when it is complete, instead of
// once per byte. Bytes held back that way are still there to be counted and taken.
// Elsewhere nothing is held back and every arrival is read as it comes.
class DriverInput {
public:
    static constexpr int kMaxWakeCount = 255; // VMIN is one byte

    explicit DriverInput(const QSerialPort& port) : m_port(port) {}

    // The port was opened: QSerialPort starts it with VMIN 0, every byte reported.
    void opened();
    // The line settings were rewritten, which may have reset VMIN: the next setWakeCount
    // applies whatever it is given.
    void forget() { m_known = false; }
    // Report the line readable once this many bytes wait (taken as 1 to kMaxWakeCount).
    void setWakeCount(int bytes);
    // Whether bytes may be waiting that the port has not been told about.
    bool mayHoldBytes() const;

    // Bytes that have arrived and not been read.
    qsizetype waiting() const;
    // Takes them without waiting for more.
    QByteArray take();

private:
    const QSerialPort& m_port;
    int m_wakeCount = 1;
    bool m_known = true;
};
