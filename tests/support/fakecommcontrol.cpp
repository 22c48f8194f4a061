/*
 * Plays a serial port in memory. Setters, output() and input() go through record(), which settles
 * success and writes the log, and state changes only after it returns true. Bytes enter
 * inputBuffer through receive() and leave through input(); a receive event is posted when enough
 * of them wait. The plain reads consult fails() alone and leave no log entry.
 */
#include "tests/support/fakecommcontrol.h"

FakeCommControl::FakeCommControl(QObject* parent)
    : CommControl(parent),
      m_events(
          this, [this](int kind) { return kind != kCommEventReceive || receiveDue(); },
          [this](int kind) {
              // Stored before the signal, so a slot that calls commEvent() reads the kind being
              // reported.
              event = kind;
              emit onComm();
          }) {}

bool FakeCommControl::fails(const QString& operation) const {
    // Takes out one entry per call, even from a const read: an operation queued twice fails twice,
    // then follows the standing set.
    if (m_failOnce.removeOne(operation))
        return true;
    return failing.contains(operation);
}

bool FakeCommControl::record(const QString& entry, const QString& operation, bool ok) {
    // An operation already refused by its own rule does not reach fails(), so a failure queued for
    // it stays for the next valid call.
    ok = ok && !fails(operation);
    log.append(ok ? entry : entry + QStringLiteral(" (failed)"));
    return ok;
}

bool FakeCommControl::receiveDue() const {
    return open && rThreshold > 0 && inputBuffer.size() >= rThreshold;
}

bool FakeCommControl::receive(const QByteArray& bytes) {
    if (!open)
        return false;
    inputBuffer.append(bytes);
    // Checked on the whole buffer, not the new bytes: with a threshold of 15, 10 bytes post
    // nothing and 5 more post one event.
    if (receiveDue())
        m_events.post(kCommEventReceive);
    return true;
}

void FakeCommControl::raiseEvent(int kind) {
    if (kind == kCommEventDeviceLost) {
        open = false;
        inputBuffer.clear();
        // Emptied before the post below, so the loss event itself stays in the queue.
        m_events.clear();
    }
    m_events.post(kind);
}

bool FakeCommControl::setCommPort(int n) {
    const bool ok = !open && n >= 1 && n <= 25;
    if (!record(QStringLiteral("CommPort=%1").arg(n), QStringLiteral("CommPort"), ok))
        return false;
    port = n;
    return true;
}

std::optional<int> FakeCommControl::commPort() const {
    if (fails(QStringLiteral("CommPort?")))
        return std::nullopt;
    return port;
}

bool FakeCommControl::setSettings(const QString& text) {
    if (!record(QStringLiteral("Settings=") + text, QStringLiteral("Settings"), !text.isEmpty()))
        return false;
    settings = text;
    return true;
}

std::optional<bool> FakeCommControl::portOpen() const {
    if (fails(QStringLiteral("PortOpen?")))
        return std::nullopt;
    return open;
}

bool FakeCommControl::setPortOpen(bool value) {
    // Closing a closed port succeeds; opening an open one fails.
    const bool ok = !value || (!open && !unopenablePorts.contains(port));
    const QString entry =
        value ? QStringLiteral("PortOpen=true") : QStringLiteral("PortOpen=false");
    if (!record(entry, QStringLiteral("PortOpen"), ok))
        return false;
    // Only a real change of state drops waiting bytes and pending events.
    if (open != value) {
        inputBuffer.clear();
        m_events.clear();
    }
    open = value;
    return true;
}

bool FakeCommControl::setInputMode(int mode) {
    const bool ok = mode == 0 || mode == 1;
    if (!record(QStringLiteral("InputMode=%1").arg(mode), QStringLiteral("InputMode"), ok))
        return false;
    inputMode = mode;
    return true;
}

bool FakeCommControl::setInputLen(int len) {
    if (!record(QStringLiteral("InputLen=%1").arg(len), QStringLiteral("InputLen"), len >= 0))
        return false;
    inputLen = len;
    return true;
}

bool FakeCommControl::setInBufferCount(int count) {
    if (!record(QStringLiteral("InBufferCount=%1").arg(count), QStringLiteral("InBufferCount"),
                count == 0))
        return false;
    inputBuffer.clear();
    return true;
}

bool FakeCommControl::setOutBufferCount(int count) {
    return record(QStringLiteral("OutBufferCount=%1").arg(count), QStringLiteral("OutBufferCount"),
                  count == 0);
}

bool FakeCommControl::setSThreshold(int count) {
    if (!record(QStringLiteral("SThreshold=%1").arg(count), QStringLiteral("SThreshold"),
                count == 0))
        return false;
    sThreshold = count;
    return true;
}

bool FakeCommControl::setRThreshold(int count) {
    if (!record(QStringLiteral("RThreshold=%1").arg(count), QStringLiteral("RThreshold"),
                count >= 0))
        return false;
    rThreshold = count;
    // Bytes already waiting can meet a lowered threshold: with 8 in the buffer, going from 15 to 8
    // posts at once.
    if (receiveDue())
        m_events.post(kCommEventReceive);
    return true;
}

bool FakeCommControl::output(const QByteArray& bytes) {
    const QString entry =
        QStringLiteral("Output=") + QString::fromLatin1(bytes.toHex(' ').toUpper());
    if (!record(entry, QStringLiteral("Output"), open))
        return false;
    written.append(bytes);
    return true;
}

std::optional<QByteArray> FakeCommControl::input() {
    if (!record(QStringLiteral("Input"), QStringLiteral("Input"), open))
        return std::nullopt;
    // A length of 0 takes everything; otherwise 20 waiting bytes with a length of 15 give 15 and
    // leave 5. An open port with nothing waiting gives an empty array, not nullopt.
    const qsizetype n =
        inputLen == 0 ? inputBuffer.size() : qMin<qsizetype>(inputLen, inputBuffer.size());
    QByteArray taken = inputBuffer.left(n);
    inputBuffer.remove(0, n);
    return taken;
}

std::optional<int> FakeCommControl::commEvent() const {
    if (fails(QStringLiteral("CommEvent?")))
        return std::nullopt;
    return event;
}
