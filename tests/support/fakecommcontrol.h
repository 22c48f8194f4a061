#pragma once

#include "serial/commcontrol.h"
#include "serial/commeventqueue.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A serial control for handler tests: records every operation in order, holds the state a
// real port would, and raises OnComm the way the real control does (queued on the event
// loop, a receive event once RThreshold bytes wait, never while the threshold is 0).
//
// Log entries: "CommPort=1", "Settings=9600,N,8,1", "PortOpen=true", "InputMode=1",
// "InputLen=0", "InBufferCount=0", "OutBufferCount=0", "SThreshold=0", "RThreshold=15",
// "Output=01 03 00 00 00 05 85 C9", "Input" (a read of Input, which takes the bytes).
// A failed operation is logged with " (failed)" appended. Reads of CommPort, PortOpen and
// CommEvent change nothing and are not logged; they fail under the names "CommPort?",
// "PortOpen?" and "CommEvent?".
class FakeCommControl : public CommControl {
    Q_OBJECT
public:
    explicit FakeCommControl(QObject* parent = nullptr);

    // --- what a test sets up ---
    QSet<QString> failing;     // operation names that fail every time
    QSet<int> unopenablePorts; // ports whose open fails: missing or held by another program
    void failNext(const QString& operation) { m_failOnce.append(operation); }

    // Bytes arriving on the line (dropped and false while the port is closed).
    bool receive(const QByteArray& bytes);
    // An event of another kind, e.g. kCommEventFrame. kCommEventDeviceLost also closes the
    // port, as the real control does when the device vanishes.
    void raiseEvent(int kind);

    // --- what a test looks at ---
    QStringList log;
    QList<QByteArray> written; // every Output, in order
    int port = 1;
    QString settings;
    bool open = false;
    int inputMode = 0;
    int inputLen = 0;
    int sThreshold = 0;
    int rThreshold = 0;
    QByteArray inputBuffer; // bytes waiting
    int event = 0;          // what CommEvent reads

    // --- CommControl ---
    bool setCommPort(int port) override;
    std::optional<int> commPort() const override;
    bool setSettings(const QString& text) override;
    std::optional<bool> portOpen() const override;
    bool setPortOpen(bool open) override;
    bool setInputMode(int mode) override;
    bool setInputLen(int len) override;
    bool setInBufferCount(int count) override;
    bool setOutBufferCount(int count) override;
    bool setSThreshold(int count) override;
    bool setRThreshold(int count) override;
    bool output(const QByteArray& bytes) override;
    std::optional<QByteArray> input() override;
    std::optional<int> commEvent() const override;

private:
    bool fails(const QString& operation) const;
    bool record(const QString& entry, const QString& operation, bool ok);
    bool receiveDue() const;

    mutable QStringList m_failOnce;
    CommEventQueue m_events;
};
