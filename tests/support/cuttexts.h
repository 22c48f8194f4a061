#pragma once

// The texts of a window that do not fit: checked beside each screenshot of the assistant, on
// Linux and under Wine, whose fonts differ.

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

// The widgets on the shown step (and around the steps) whose text does not fit: a label,
// button or list narrower than its text needs, or a tab whose text is cut.
inline QStringList CutTexts(const QWidget* window) {
    using namespace Qt::StringLiterals;
    QStringList cut;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
            continue;
        if (label->width() < label->sizeHint().width() ||
            label->height() < label->minimumSizeHint().height())
            cut << u"label “%1”: %2 × %3 for %4 × %5"_s.arg(label->text())
                       .arg(label->width())
                       .arg(label->height())
                       .arg(label->sizeHint().width())
                       .arg(label->minimumSizeHint().height());
    }
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        if (button->width() < button->minimumSizeHint().width())
            cut << u"button “%1”: %2 for %3"_s.arg(button->text())
                       .arg(button->width())
                       .arg(button->minimumSizeHint().width());
    }
    for (const QComboBox* list : window->findChildren<QComboBox*>()) {
        if (!list->isVisible() || list->isEditable())
            continue;
        if (list->width() < list->minimumSizeHint().width())
            cut << u"list “%1”: %2 for %3"_s.arg(list->currentText())
                       .arg(list->width())
                       .arg(list->minimumSizeHint().width());
    }
    for (const QTabBar* tabs : window->findChildren<QTabBar*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            const int needed = tabs->fontMetrics().horizontalAdvance(tabs->tabText(i));
            if (tabs->tabRect(i).width() < needed)
                cut << u"tab “%1”"_s.arg(tabs->tabText(i));
        }
    }
    return cut;
}
