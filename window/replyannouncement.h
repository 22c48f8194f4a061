#pragma once

#include <QAccessible>
#include <QWidget>

// Tells a listening screen reader that the received-data box's description changed: a reply
// was shown, or the box was emptied for a new request. The description itself is worked out
// only when the screen reader asks for it; with none listening this costs one check.
inline void AnnounceReplyChange(QWidget* receivedBox) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(receivedBox, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}
