#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The accessible interface of a ReceivedBox, for QAccessible::installFactory: a multi-line
// text box that screen readers read and edit like any other, whose description is the box's
// explanation of the reply it shows, asked for at the moment the screen reader wants it.
QAccessibleInterface* ReceivedBoxAccessible(const QString& className, QObject* object);
