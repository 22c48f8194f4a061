#pragma once

#include "window/bytebox.h"

#include <QString>
#include <functional>

// The received-data box, txtState: a byte box that explains the reply it shows, in a tooltip
// when the operator hovers over it and as its accessible description when a screen reader
// asks. The explanation is worked out only then, so a reply costs nothing more to show. Each
// change of its text tells a listening screen reader that the explanation changed: the
// window records each request and reply before it empties or fills the box.
class ReceivedBox : public ByteBox {
    Q_OBJECT
public:
    explicit ReceivedBox(QWidget* parent);

    void setExplanation(std::function<QString()> explain) { m_explain = std::move(explain); }
    QString explanation() const { return m_explain ? m_explain() : QString(); }

protected:
    bool event(QEvent* event) override;

private:
    void announceChange();

    std::function<QString()> m_explain;
};
