#pragma once

#include "serial/commcontrol.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <functional>

// The communication events a control has yet to report, delivered one at a time from the
// event loop and never from inside an operation or a running handler. A receive event is
// queued at most once; whether it is still due (enough bytes still waiting) is asked
// again just before delivery, because a handler may have emptied the buffer meanwhile.
class CommEventQueue {
public:
    using StillDue = std::function<bool(int kind)>;
    using Deliver = std::function<void(int kind)>;

    // context owns the queue; queued deliveries die with it.
    CommEventQueue(QObject* context, StillDue stillDue, Deliver deliver)
        : m_context(context), m_stillDue(std::move(stillDue)), m_deliver(std::move(deliver)) {}

    void post(int kind) {
        if (kind == CommControl::kCommEventReceive && receivePending())
            return;
        m_pending.append(kind);
        schedule();
    }

    bool receivePending() const { return m_pending.contains(CommControl::kCommEventReceive); }

    // Wraps the control's own arrival notice, which the event loop calls directly: what the
    // arrival posts goes to its handler as soon as the arrival has been taken, not a pass of
    // the loop later. While a handler still runs (a message box's nested loop) it waits its
    // turn as usual.
    template <typename Arrival> void deliverAfter(Arrival&& arrival) {
        m_holding = true;
        arrival();
        m_holding = false;
        if (!m_delivering)
            deliverFirst();
        schedule();
    }

    void clear() { m_pending.clear(); }

private:
    void schedule() {
        if (m_scheduled || m_delivering || m_holding || m_pending.isEmpty())
            return;
        m_scheduled = true;
        QMetaObject::invokeMethod(
            m_context, [this] { dispatch(); }, Qt::QueuedConnection);
    }

    void dispatch() {
        m_scheduled = false;
        deliverFirst();
        schedule();
    }

    void deliverFirst() {
        if (m_pending.isEmpty())
            return;
        const int kind = m_pending.takeFirst();
        if (m_stillDue(kind)) {
            // A handler that opens a nested event loop (a message box) must not see the
            // next event before it has finished with this one.
            m_delivering = true;
            m_deliver(kind);
            m_delivering = false;
        }
    }

    QObject* m_context;
    StillDue m_stillDue;
    Deliver m_deliver;
    QList<int> m_pending;
    bool m_scheduled = false;
    bool m_delivering = false;
    bool m_holding = false;
};
