#pragma once

#include "window/bytebox.h"

#include <QAccessible>
#include <QString>
#include <functional>

// The received-data box, txtState: a byte box that explains the reply it shows, in a tooltip
// when the operator hovers over it and as its accessible description for screen readers. The
// window records each request and reply before it empties or fills the box, so each change of
// the box's text is the moment its explanation changes: the description is worked out then,
// and only while a screen reader listens (and once when one starts to), so with none a reply
// costs nothing more to show.
class ReceivedBox : public ByteBox, private QAccessible::ActivationObserver {
    Q_OBJECT
public:
    explicit ReceivedBox(QWidget* parent);
    ~ReceivedBox() override;

    void setExplanation(std::function<QString()> explain) { m_explain = std::move(explain); }
    QString explanation() const { return m_explain ? m_explain() : QString(); }

protected:
    bool event(QEvent* event) override;

private:
    void accessibilityActiveChanged(bool active) override;
    void describe();

    std::function<QString()> m_explain;
};
