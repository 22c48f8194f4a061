#include "window/listfield.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <algorithm>

namespace {

constexpr int kFrame = 1;   // the field's border, each side
constexpr int kButton = 13; // the drop-down button, beside the right border

// The desktop's own style for everything but the split of a list field into text and
// button: its style leaves a wide button and a thick frame that a 57 pixel field cannot
// afford.
class ListFieldStyle : public QProxyStyle {
public:
    ListFieldStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override {
        if (control == CC_ComboBox) {
            const QRect r = option->rect.adjusted(kFrame, kFrame, -kFrame, -kFrame);
            if (part == SC_ComboBoxEditField)
                return visualRect(option->direction, option->rect, r.adjusted(0, 0, -kButton, 0));
            if (part == SC_ComboBoxArrow)
                return visualRect(option->direction, option->rect,
                                  r.adjusted(r.width() - kButton, 0, 0, 0));
        }
        return QProxyStyle::subControlRect(control, option, part, widget);
    }
};

// The drop-down's view may be wider than the field; QComboBox makes its popup at least as
// wide as the view wants to be.
void WidenPopupToEntries(QComboBox* combo) {
    QAbstractItemView* view = combo->view();
    int widest = 0;
    for (int row = 0; row < combo->count(); ++row) {
        const QModelIndex entry = combo->model()->index(row, combo->modelColumn());
        widest = std::max(widest, view->sizeHintForIndex(entry).width());
    }
    if (combo->count() > combo->maxVisibleItems())
        widest += view->verticalScrollBar()->sizeHint().width();
    view->setMinimumWidth(widest + 2 * view->frameWidth());
}

} // namespace

void FitListField(QComboBox* combo) {
    auto* style = new ListFieldStyle;
    style->setParent(combo);
    combo->setStyle(style);

    QLineEdit* field = combo->lineEdit();
    // QLineEdit keeps 2 pixels of its own on each side of the text; the field's border and
    // the button already keep the text apart from its neighbours.
    field->setTextMargins(-1, 0, -2, 0);
    // A text set by the program, for a selection or otherwise, puts the cursor at its end,
    // and a line edit scrolls to keep its cursor in view: a text wider than the field would
    // show its tail. The operator's own typing leaves the field modified and keeps its cursor.
    QObject::connect(field, &QLineEdit::textChanged, field, [field] {
        if (!field->isModified())
            field->setCursorPosition(0);
    });

    QAbstractItemModel* model = combo->model();
    const auto widen = [combo] { WidenPopupToEntries(combo); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, combo, widen);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, combo, widen);
    QObject::connect(model, &QAbstractItemModel::modelReset, combo, widen);
    QObject::connect(model, &QAbstractItemModel::dataChanged, combo, widen);
    WidenPopupToEntries(combo);
}
