#pragma once

#include "serial/qtcommcontrol.h"

#include <cstdint>
#include <vector>

// Stands between the window and the real serial control, forwarding every operation and
// the communication event unchanged, and noting when requests are handed over and when
// the window has finished with a reply. Recording is a few stores into reserved vectors,
// so it adds next to nothing to what it measures.
class ForwardingCommControl : public CommControl {
public:
    static constexpr int kReplyBytes = 15; // five registers

    explicit ForwardingCommControl(QtCommControl& inner, QObject* parent = nullptr);

    bool setCommPort(int port) override { return m_inner.setCommPort(port); }
    std::optional<int> commPort() const override { return m_inner.commPort(); }
    bool setSettings(const QString& text) override { return m_inner.setSettings(text); }
    std::optional<bool> portOpen() const override { return m_inner.portOpen(); }
    bool setPortOpen(bool open) override { return m_inner.setPortOpen(open); }
    bool setInputMode(int mode) override { return m_inner.setInputMode(mode); }
    bool setInputLen(int len) override { return m_inner.setInputLen(len); }
    bool setInBufferCount(int count) override { return m_inner.setInBufferCount(count); }
    bool setOutBufferCount(int count) override { return m_inner.setOutBufferCount(count); }
    bool setSThreshold(int count) override { return m_inner.setSThreshold(count); }
    bool setRThreshold(int count) override { return m_inner.setRThreshold(count); }
    bool output(const QByteArray& bytes) override;
    std::optional<QByteArray> input() override;
    std::optional<int> commEvent() const override { return m_inner.commEvent(); }

    struct Record {
        std::vector<std::int64_t> outputs;     // output() returned
        std::vector<std::int64_t> rowsUpdated; // receive handler returned after a full reply
        std::int64_t events = 0;               // every communication event
        std::int64_t otherReads = 0;           // receive events that read other than a full reply
    };
    // Everything noted since the last Take(), which starts a new record.
    Record Take();

private:
    void forwardEvent();

    QtCommControl& m_inner;
    Record m_record;
    qsizetype m_lastRead = -1;
};
