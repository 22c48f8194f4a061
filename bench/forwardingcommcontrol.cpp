/*
 * Passes each call on to the inner control and notes the time when output() returns and when the
 * event handler returns after a full reply. input() and forwardEvent() work together through
 * m_lastRead, which tells what the handler read during the emit.
 */
#include "bench/forwardingcommcontrol.h"

#include "bench/childprocess.h"
#include "bench/timerecord.h"

#include <utility>

ForwardingCommControl::ForwardingCommControl(QtCommControl& inner, QObject* parent)
    : CommControl(parent), m_inner(inner) {
    m_record.outputs = EmptyTimeRecord();
    m_record.rowsUpdated = EmptyTimeRecord();
    connect(&m_inner, &CommControl::onComm, this, &ForwardingCommControl::forwardEvent);
}

bool ForwardingCommControl::output(const QByteArray& bytes) {
    const bool ok = m_inner.output(bytes);
    m_record.outputs.push_back(MonotonicNs());
    return ok;
}

std::optional<QByteArray> ForwardingCommControl::input() {
    std::optional<QByteArray> bytes = m_inner.input();
    m_lastRead = bytes ? bytes->size() : -1;
    return bytes;
}

void ForwardingCommControl::forwardEvent() {
    // -1 stands for no read in this event. Afterwards 15 bytes make a row time, other sizes, even
    // 0, add to otherReads, and -1 adds to events alone.
    m_lastRead = -1;
    ++m_record.events;
    // The window's handler is connected directly: it has run when emit returns.
    emit onComm();
    if (m_lastRead == kReplyBytes)
        m_record.rowsUpdated.push_back(MonotonicNs());
    else if (m_lastRead >= 0)
        ++m_record.otherReads;
}

ForwardingCommControl::Record ForwardingCommControl::Take() {
    Record taken;
    taken.outputs = Recorded(m_record.outputs);
    taken.rowsUpdated = Recorded(m_record.rowsUpdated);
    taken.events = std::exchange(m_record.events, 0);
    taken.otherReads = std::exchange(m_record.otherReads, 0);
    return taken;
}
