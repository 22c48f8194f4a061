/*
 * Draws one quantity's readings against minutes inside a given rectangle. It first finds the range
 * that holds the trace, the windows and the reference, and from it builds X and Y, which turn
 * minutes and readings into device positions for everything drawn after. The order of drawing is
 * the stacking order: bands, grid, reference, trace, frame, then the window names. TickStep and
 * TickText choose the grid's spacing and its decimals. The painter's state is saved on entry and
 * restored on both ways out.
 */
#include "records/settlingchart.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A round step for about `count` ticks over span: 1, 2 or 5 times a power of ten.
double TickStep(double span, int count) {
    // Written as a negation so that NaN is caught along with zero and negative spans; log10 below
    // needs a positive number.
    if (!(span > 0.0))
        return 1.0;
    // The step is rounded up: a span of 2 with count 5 gives raw 0.4 and power 0.1, so 0.5 is
    // chosen. A span of 37 gives 7.4, so 10.
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power)
            return m * power;
    return 10.0 * power;
}

QString TickText(double value, double step) {
    // Just enough decimals to show the step: 0.5 needs one, 0.05 needs two.
    const int decimals = step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step)));
    return QString::number(value, 'f', decimals);
}

} // namespace

void DrawSettlingChart(QPainter& p, const QRect& frame, const SettlingChart& chart) {
    p.save();
    // Measured for the painter's own device, so the spacing, all in units of text, scales with its
    // resolution.
    const QFontMetrics metrics(p.font(), p.device());
    const int text = metrics.height();
    const QRect plot = frame.adjusted(metrics.horizontalAdvance(u"-000.00"_s) + text / 2,
                                      text * 3 / 2, -text / 2, -text * 2);
    p.drawText(frame.left(), frame.top() + metrics.ascent(), chart.title);
    p.setPen(QPen(Qt::black, 1));
    // Must come before the range is worked out, because constFirst needs a point to exist.
    if (chart.trace.isEmpty()) {
        p.drawRect(plot);
        p.drawText(plot, Qt::AlignCenter, chart.noTraceText);
        p.restore();
        return;
    }

    double x0 = chart.trace.constFirst().x(), x1 = x0;
    double y0 = chart.trace.constFirst().y(), y1 = y0;
    for (const QPointF& point : chart.trace) {
        x0 = std::min(x0, point.x());
        x1 = std::max(x1, point.x());
        y0 = std::min(y0, point.y());
        y1 = std::max(y1, point.y());
    }
    for (const auto& window : {chart.asFoundWindow, chart.asLeftWindow}) {
        if (window) {
            x0 = std::min(x0, window->first);
            x1 = std::max(x1, window->second);
        }
    }
    // The reference widens the range, so its line stays inside the plot however far the readings
    // are from it.
    if (chart.reference) {
        y0 = std::min(y0, *chart.reference);
        y1 = std::max(y1, *chart.reference);
    }
    // A single point has no width, and X would divide by zero.
    if (x1 - x0 < 1e-9)
        x1 = x0 + 1.0;
    // The minimum keeps Y from dividing by zero: readings all at 25.00, with no other reference,
    // give an axis from 24.95 to 25.05.
    const double pad = std::max((y1 - y0) * 0.08, 0.05);
    y0 -= pad;
    y1 += pad;
    const auto X = [&](double x) { return plot.left() + (x - x0) / (x1 - x0) * plot.width(); };
    // Device y grows downwards, so values are subtracted from the bottom.
    const auto Y = [&](double y) { return plot.bottom() - (y - y0) / (y1 - y0) * plot.height(); };

    // The windows first, under the trace; their names once everything else is drawn.
    const auto bandArea = [&](const std::pair<double, double>& window) {
        return QRectF(QPointF(X(window.first), plot.top()),
                      QPointF(X(window.second), plot.bottom()));
    };
    if (chart.asFoundWindow)
        p.fillRect(bandArea(*chart.asFoundWindow), QColor(255, 200, 120, 150));
    if (chart.asLeftWindow)
        p.fillRect(bandArea(*chart.asLeftWindow), QColor(140, 200, 140, 150));

    // Grid and ticks.
    p.setPen(QPen(QColor(200, 200, 200), 1));
    const double ys = TickStep(y1 - y0, 5);
    // Starts at the first multiple of the step inside the range: from 24.3 with step 0.5, at 24.5.
    for (double y = std::ceil(y0 / ys) * ys; y <= y1; y += ys) {
        p.setPen(QPen(QColor(210, 210, 210), 1));
        p.drawLine(QPointF(plot.left(), Y(y)), QPointF(plot.right(), Y(y)));
        p.setPen(Qt::black);
        p.drawText(
            QRectF(frame.left(), Y(y) - text / 2.0, plot.left() - frame.left() - text / 4.0, text),
            Qt::AlignRight | Qt::AlignVCenter, TickText(y, ys));
    }
    const double xs = TickStep(x1 - x0, 8);
    for (double x = std::ceil(x0 / xs) * xs; x <= x1; x += xs) {
        p.setPen(QPen(QColor(210, 210, 210), 1));
        p.drawLine(QPointF(X(x), plot.top()), QPointF(X(x), plot.bottom()));
        p.setPen(Qt::black);
        p.drawText(QRectF(X(x) - text * 2, plot.bottom() + text / 6.0, text * 4, text),
                   Qt::AlignHCenter | Qt::AlignTop, TickText(x, xs));
    }
    p.drawText(QRect(plot.left(), plot.bottom() + text, plot.width(), text),
               Qt::AlignRight | Qt::AlignTop, chart.minutesLabel);

    if (chart.reference) {
        p.setPen(QPen(QColor(40, 90, 200), 2, Qt::DashLine));
        p.drawLine(QPointF(plot.left(), Y(*chart.reference)),
                   QPointF(plot.right(), Y(*chart.reference)));
        p.drawText(QRectF(plot.left() + text / 2.0, Y(*chart.reference) - text * 1.2,
                          plot.width() / 2.0, text),
                   Qt::AlignLeft | Qt::AlignBottom, chart.referenceLabel);
    }

    QPainterPath path;
    path.moveTo(X(chart.trace.constFirst().x()), Y(chart.trace.constFirst().y()));
    for (const QPointF& point : chart.trace)
        path.lineTo(X(point.x()), Y(point.y()));
    // The inner save keeps the clip to the trace alone; the frame and names that follow are drawn
    // without it.
    p.save();
    p.setPen(QPen(QColor(200, 30, 30), 3));
    p.setBrush(Qt::NoBrush);
    p.setClipRect(plot);
    p.drawPath(path);
    p.restore();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(plot);

    // Each window's name on a white ground at the plot's foot, kept inside the plot.
    const auto label = [&](const std::optional<std::pair<double, double>>& window,
                           const QColor& colour, const QString& name) {
        if (!window || name.isEmpty())
            return;
        const QRectF area = bandArea(*window);
        const double width = metrics.horizontalAdvance(name) + text / 2.0;
        double left = area.center().x() - width / 2.0;
        // A window near an edge has its name pushed inwards. std::clamp needs its lower limit not
        // above the upper, so the name must be narrower than the plot.
        left = std::clamp(left, static_cast<double>(plot.left()) + 1.0, plot.right() - width - 1.0);
        const QRectF box(left, plot.bottom() - text * 1.4, width, text * 1.2);
        p.fillRect(box, QColor(255, 255, 255, 220));
        p.setPen(colour);
        p.drawText(box, Qt::AlignCenter, name);
    };
    // Both names sit at the same height; where they overlap, the second covers the first.
    label(chart.asFoundWindow, QColor(150, 80, 0), chart.asFoundLabel);
    label(chart.asLeftWindow, QColor(20, 100, 20), chart.asLeftLabel);
    p.restore();
}
