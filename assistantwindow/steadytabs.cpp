/*
 * Remembers the size hints from the last layout request let through and swallows a later one that
 * brings the same pair.
 */
#include "assistantwindow/steadytabs.h"

#include <QEvent>
#include <QTabWidget>

SteadyTabs::SteadyTabs(QTabWidget* tabs) : QObject(tabs), m_tabs(tabs) {
    tabs->installEventFilter(this);
}

bool SteadyTabs::eventFilter(QObject* watched, QEvent* event) {
    // Requests made while hidden pass without being remembered.
    if (watched != m_tabs || event->type() != QEvent::LayoutRequest || !m_tabs->isVisible())
        return false;
    const QSize hint = m_tabs->sizeHint();
    const QSize minimum = m_tabs->minimumSizeHint();
    if (hint == m_sizeHint && minimum == m_minimumSizeHint)
        return true;
    m_sizeHint = hint;
    m_minimumSizeHint = minimum;
    return false;
}
