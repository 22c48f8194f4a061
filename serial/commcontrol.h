#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

// The serial-port service the window's handlers talk to: a port number, a settings text, an
// input buffer read whole, receive and transmit thresholds, and one communication event raised
// on the event loop. Every operation reports failure (false or nullopt) so that handlers can
// skip a failed step and go on; none of them throws.
class CommControl : public QObject {
    Q_OBJECT
public:
    // CommEvent values. Only kCommEventReceive is a receive event; the rest are other kinds.
    static constexpr int kCommEventReceive = 2;
    static constexpr int kCommEventBreak = 1001;
    static constexpr int kCommEventFrame = 1004;
    static constexpr int kCommEventOverrun = 1006;
    static constexpr int kCommEventRxParity = 1009;
    static constexpr int kCommEventDeviceLost = 1010; // device vanished; the port was closed

    using QObject::QObject;
    ~CommControl() override = default;

    virtual bool setCommPort(int port) = 0;            // 1..25; the next open uses it
    virtual std::optional<int> commPort() const = 0;
    virtual bool setSettings(const QString& text) = 0; // "9600,N,8,1"; only while closed
    virtual std::optional<bool> portOpen() const = 0;
    virtual bool setPortOpen(bool open) = 0;           // false when the open/close failed
    virtual bool setInputMode(int mode) = 0;           // 1: Input gives bytes
    virtual bool setInputLen(int len) = 0;             // 0: Input takes every waiting byte
    virtual bool setInBufferCount(int count) = 0;      // 0: discard waiting input
    virtual bool setOutBufferCount(int count) = 0;     // 0: discard pending output
    virtual bool setSThreshold(int count) = 0;         // 0: no transmit events
    virtual bool setRThreshold(int count) = 0;         // n>0: OnComm once n bytes wait; 0: none
    virtual bool output(const QByteArray& bytes) = 0;  // only while open
    virtual std::optional<QByteArray> input() = 0;
    virtual std::optional<int> commEvent() const = 0;  // kind of the event being reported

signals:
    // Raised on the event loop, never from inside one of the operations above.
    void onComm();
};
