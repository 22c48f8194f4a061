#pragma once

#include <QLabel>

// A field's caption, which a screen reader reads as the field's name: the label is the
// field's buddy.
inline QLabel* FieldCaption(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}
