/*
 * Counts events through a filter on the application object, which must therefore exist when a
 * counter is made and when it is destroyed.
 */
#include "bench/eventcounter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

EventCounter::EventCounter(int watchedFd) : m_fd(watchedFd) {
    QCoreApplication::instance()->installEventFilter(this);
}

EventCounter::~EventCounter() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool EventCounter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++m_paints;
    } else if (event->type() == QEvent::SockAct && m_fd >= 0) {
        const auto* notifier = qobject_cast<QSocketNotifier*>(watched);
        if (notifier && notifier->socket() == m_fd && notifier->type() == QSocketNotifier::Read)
            ++m_wakeups;
    }
    // False passes the event on to its receiver; true would swallow it.
    return false;
}
