#include "window/receivedbox.h"

#include <QHelpEvent>
#include <QToolTip>

ReceivedBox::ReceivedBox(QWidget* parent) : ByteBox(parent) {
    QAccessible::installActivationObserver(this);
    connect(this, &QPlainTextEdit::textChanged, this, &ReceivedBox::describe);
}

ReceivedBox::~ReceivedBox() {
    QAccessible::removeActivationObserver(this);
}

void ReceivedBox::accessibilityActiveChanged(bool active) {
    if (active)
        describe();
}

// Setting the description tells a listening screen reader that it changed, also when the box
// was empty already and a request emptied it again: that request is news.
void ReceivedBox::describe() {
    if (QAccessible::isActive())
        setAccessibleDescription(explanation());
}

// The box's viewport passes the hover on to the box, where this takes it.
bool ReceivedBox::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return ByteBox::event(event);
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), explanation(), this);
    return true;
}
