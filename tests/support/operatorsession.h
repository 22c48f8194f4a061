#pragma once

#include "window/frmmain.h"

#include <QLineEdit>
#include <QStringList>
#include <QTest>

// What an operator types into the window and reads off it in a session with the real port,
// on Linux and on Windows alike.

// The value rows of the steady sensor (25.00 °C, 60.00 %Rh, no offsets, 9600 baud).
inline const QStringList kSteadyRows{QStringLiteral("25.00"), QStringLiteral("60.00"),
                                     QStringLiteral("0.00"), QStringLiteral("0.00"),
                                     QStringLiteral("9600")};

// Temperature, humidity, the two offsets and the baud rate as the rows show them (the
// rows below them are for writing only).
inline QStringList RowTexts(const FrmMain& f) {
    constexpr std::size_t kReadRows = 5;
    QStringList texts;
    for (std::size_t i = 0; i < kReadRows; ++i)
        texts.append(f.txtValue[i]->text());
    return texts;
}

// Replaces a field's text the way an operator does: select all, type over it.
inline void TypeOver(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClicks(field, text);
}
