#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>
#include <utility>

class QPainter;

// What a certificate's picture of the settling shows of one quantity.
struct SettlingChart {
    QString title;        // "温度 (°C)"
    QList<QPointF> trace; // minutes since the run's start against the reading
    std::optional<double> reference;
    std::optional<std::pair<double, double>> asFoundWindow; // minutes
    std::optional<std::pair<double, double>> asLeftWindow;
    QString asFoundLabel;
    QString asLeftLabel;
    QString referenceLabel;
    QString minutesLabel;
    QString noTraceText;
};

// Draws the reading over time within frame: the trace as a line, the reference dashed, and
// the as-found and as-left stability windows as shaded bands with their names.
void DrawSettlingChart(QPainter& painter, const QRect& frame, const SettlingChart& chart);
