#include "bench/forwardingcommcontrol.h"

#include "bench/childprocess.h"
#include "bench/timerecord.h"

namespace {
constexpr std::size_t kReserve = 1 << 16;
}

ForwardingCommControl::ForwardingCommControl(QtCommControl& inner, QObject* parent)
    : CommControl(parent), m_inner(inner) {
    m_record.outputs = EmptyTimeRecord(kReserve);
    m_record.rowsUpdated = EmptyTimeRecord(kReserve);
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
    Record taken = std::move(m_record);
    m_record = Record{};
    m_record.outputs = EmptyTimeRecord(kReserve);
    m_record.rowsUpdated = EmptyTimeRecord(kReserve);
    return taken;
}
