#include "window/receivedbox.h"

#include "window/receivedboxaccessible.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QToolTip>

ReceivedBox::ReceivedBox(QWidget* parent) : ByteBox(parent) {
    QAccessible::installFactory(&ReceivedBoxAccessible);
}

// The box's viewport passes the hover on to the box, where this takes it.
bool ReceivedBox::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return ByteBox::event(event);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), explanation(), this);
    return true;
}
