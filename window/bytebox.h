#pragma once

#include <QPlainTextEdit>

// The text box of a byte text, txtCommand or txtState: it shows only the lines whose hex
// digits fit whole in its height; the line below them stays out of sight instead of showing
// its upper half. It never scrolls: what does not fit is clipped.
class ByteBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ByteBox(QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitWholeLines();
};
