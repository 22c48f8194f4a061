/*
 * Presents the received-data box to assistive technology as multi-line text, with the reply's
 * explanation as its description. Queries read the widget, its document and its cursor directly;
 * no text or selection is kept here, so answers follow what the box holds now. Selections and
 * edits go through one helper that clamps offsets to the text. The factory function at the end
 * creates the interface for a matching object.
 */
#include "window/receivedboxaccessible.h"

#include "window/receivedbox.h"

#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

class ReceivedBoxInterface : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit ReceivedBoxInterface(ReceivedBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText) {}

    // Each base is a separate subobject, so the cast must adjust the pointer before it becomes
    // void*; a bare this could point at the wrong one.
    void* interface_cast(QAccessible::InterfaceType type) override {
        switch (type) {
        case QAccessible::TextInterface:
            return static_cast<QAccessibleTextInterface*>(this);
        case QAccessible::EditableTextInterface:
            return static_cast<QAccessibleEditableTextInterface*>(this);
        default:
            return QAccessibleWidget::interface_cast(type);
        }
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Description:
            return box()->explanation();
        case QAccessible::Value:
            return box()->toPlainText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        s.selectableText = true;
        s.readOnly = box()->isReadOnly();
        s.editable = !s.readOnly;
        return s;
    }

    // Text: offsets count the characters of the box's plain text.
    void selection(int index, int* start, int* end) const override {
        const QTextCursor cursor = box()->textCursor();
        const bool selected = index == 0 && cursor.hasSelection();
        *start = selected ? cursor.selectionStart() : 0;
        *end = selected ? cursor.selectionEnd() : 0;
    }
    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        // Setting the caret where it already stands drops the anchor and so the selection; the
        // text stays.
        if (index == 0)
            setCursorPosition(cursorPosition());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0)
            box()->setTextCursor(cursorSpanning(start, end));
    }
    int cursorPosition() const override { return box()->textCursor().position(); }
    void setCursorPosition(int position) override {
        box()->setTextCursor(cursorSpanning(position, position));
    }
    QString text(int start, int end) const override {
        const QString all = box()->toPlainText();
        start = std::clamp(start, 0, int(all.size()));
        // The end is clamped against the clamped start, so reversed offsets give an empty string:
        // 5 and 2 in a five-character text become 5 and 5.
        end = std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    // Qt counts the closing paragraph separator too, so an empty document reports 1 and gives 0
    // here.
    int characterCount() const override { return box()->document()->characterCount() - 1; }
    QRect characterRect(int offset) const override {
        const QTextCursor at = cursorSpanning(offset, offset);
        QRect r = box()->cursorRect(at);
        const QString next = text(offset, offset + 1);
        // Past the last character there is nothing to measure; a width of 1 still gives the caret
        // position a visible rectangle.
        r.setWidth(next.isEmpty() ? 1 : box()->fontMetrics().horizontalAdvance(next));
        return QRect(box()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return box()->cursorForPosition(box()->viewport()->mapFromGlobal(point)).position();
    }
    // The box never scrolls: what it cannot show is clipped.
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

    // Editable text
    void deleteText(int start, int end) override { cursorSpanning(start, end).removeSelectedText(); }
    void insertText(int offset, const QString& text) override {
        cursorSpanning(offset, offset).insertText(text);
    }
    void replaceText(int start, int end, const QString& text) override {
        // Inserting through a cursor that holds a selection replaces the selected text.
        cursorSpanning(start, end).insertText(text);
    }

private:
    // The cast holds because the constructor accepts nothing but a ReceivedBox.
    ReceivedBox* box() const { return static_cast<ReceivedBox*>(widget()); }

    QTextCursor cursorSpanning(int start, int end) const {
        const int last = characterCount();
        QTextCursor cursor(box()->document());
        cursor.setPosition(std::clamp(start, 0, last));
        // KeepAnchor leaves the anchor at start and moves only the caret, which selects the span;
        // equal offsets select nothing. With five characters, 2 and 99 select from 2 to 5.
        cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
        return cursor;
    }
};

} // namespace

QAccessibleInterface* ReceivedBoxAccessible(const QString& className, QObject* object) {
    auto* box = qobject_cast<ReceivedBox*>(object);
    // Null means no interface from here, for another class name as well as for an object of
    // another type.
    if (className != u"ReceivedBox"_s || !box)
        return nullptr;
    return new ReceivedBoxInterface(box);
}
