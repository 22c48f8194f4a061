#pragma once

#include <QList>

// A value axis: its ends and the values that get a tick and a label.
struct PlotScale {
    double low = 0.0;
    double high = 1.0;
    double step = 1.0;
    QList<double> ticks;
};

// Round ends and about five ticks (steps of 1, 2 or 5 × 10^n) around the values from low to
// high, at least minimumRange wide so that noise in a steady reading does not fill the plot.
PlotScale NiceScale(double low, double high, double minimumRange);
