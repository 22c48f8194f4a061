#include "window/bytebox.h"

#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kSideMargin = 2; // between the border and the text, left and right

} // namespace

ByteBox::ByteBox(QWidget* parent) : QPlainTextEdit(parent) {
    // What does not fit is clipped: the box never shows a scroll bar. Yet every text that needs
    // more or fewer lines than the last one changes their range, and the scroll area answers
    // each change with a queued relayout that sets the same geometry again and makes the next
    // repaint recompute which parts of the whole window are covered. A resize still lays the
    // box out.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (QScrollBar* bar : {verticalScrollBar(), horizontalScrollBar()})
        QObject::disconnect(bar, &QScrollBar::rangeChanged, this, nullptr);
    fitWholeLines();
}

// The margins around the text area belong to the box itself: white like the text area, up
// to where the text area would reach without them.
bool ByteBox::event(QEvent* event) {
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint) {
        QPainter p(this);
        p.fillRect(contentsRect(), palette().base());
    }
    return handled;
}

void ByteBox::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitWholeLines();
}

void ByteBox::resizeEvent(QResizeEvent* event) {
    fitWholeLines();
    QPlainTextEdit::resizeEvent(event);
}

// A byte text is digits and capitals: its glyphs end on the baseline, so a line shows whole
// once its baseline is in view. The text starts at the top of the text area, and the area
// ends where the first line whose baseline would fall below the border begins.
void ByteBox::fitWholeLines() {
    document()->setDocumentMargin(0);

    // One line laid out as the box lays out its lines.
    QTextLayout probe(u"0"_s, font());
    probe.beginLayout();
    QTextLine line = probe.createLine();
    line.setLeadingIncluded(true);
    probe.endLayout();
    const qreal pitch = line.height();
    const qreal baseline = line.ascent();

    const int inside = contentsRect().height();
    const int wholeLines = std::max(1, int(std::floor((inside - baseline) / pitch)) + 1);
    const int shown = std::min(inside, int(std::ceil(wholeLines * pitch)));
    setViewportMargins(kSideMargin, 0, kSideMargin, inside - shown);
}
