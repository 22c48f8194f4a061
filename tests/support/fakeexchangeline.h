#pragma once

#include "sensorlink/exchangeline.h"

#include <QByteArray>
#include <QList>
#include <functional>
#include <optional>

// A line that answers each request from a script: the reply bytes for the next request of a
// kind, judged as the real link judges them, or held back until the test releases them (a
// late reply). Every frame handed to it is kept.
class FakeExchangeLine : public ExchangeLine {
    Q_OBJECT

public:
    using ExchangeLine::ExchangeLine;

    // Replies in order for requests whose first bytes match prefix (e.g. "FA 03", "FA 06",
    // "07 03"); an empty reply is no reply. A request without a scripted reply gets none.
    void script(const QByteArray& prefix, const QList<QByteArray>& replies);
    // The next request matching prefix is not answered until release() is called.
    void holdNext(const QByteArray& prefix) { m_holdPrefix = prefix; }
    bool holding() const { return m_held.has_value(); }
    void release();
    void setOpen(bool open) { m_open = open; }

    bool start(const LinkRequest& request) override;
    void cancel() override;
    bool busy() const override { return m_held.has_value(); }
    bool isOpen() const override { return m_open; }

    QList<QByteArray> sent; // every request handed over, in order

private:
    void answer(const LinkRequest& request);

    bool m_open = true;
    QList<QPair<QByteArray, QList<QByteArray>>> m_scripts;
    std::optional<QByteArray> m_holdPrefix;
    std::optional<LinkRequest> m_held;
};
