#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>

// Putting text into a box rebuilds its layout and repaints it, even when the text is the
// one already shown; cyclic polling mostly writes the same values again. Writing only what
// changed looks the same and keeps a technician's selection in an unchanged box.
inline void ShowText(QLineEdit* box, const QString& text) {
    if (box->text() != text)
        box->setText(text);
}

inline void ShowText(QPlainTextEdit* box, const QString& text) {
    if (box->toPlainText() != text)
        box->setPlainText(text);
}
