#include "window/receivedbox.h"

#include "window/receivedboxaccessible.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QToolTip>

ReceivedBox::ReceivedBox(QWidget* parent) : ByteBox(parent) {
    QAccessible::installFactory(&ReceivedBoxAccessible);
    connect(this, &QPlainTextEdit::textChanged, this, &ReceivedBox::announceChange);
}

// Emptying the box for a request tells too, even when it was empty already: the request that
// emptied it is news. With no screen reader listening this costs one check.
void ReceivedBox::announceChange() {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

// The box's viewport passes the hover on to the box, where this takes it.
bool ReceivedBox::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return ByteBox::event(event);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), explanation(), this);
    return true;
}
