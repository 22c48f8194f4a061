/*
 * Widens a value range to the minimum asked for, picks a round step for it and lists the ticks at
 * multiples of that step which enclose it.
 */
#include "assistantwindow/plotscale.h"

#include <cmath>

PlotScale NiceScale(double low, double high, double minimumRange) {
    if (high - low < minimumRange) {
        const double middle = (low + high) / 2.0;
        low = middle - minimumRange / 2.0;
        high = middle + minimumRange / 2.0;
    }
    const double rough = (high - low) / 5.0;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude;
    // The first factor that reaches the rough step wins: 20.3 to 21.7 gives rough 0.28 and
    // magnitude 0.1, so the step is 0.5 and the axis runs from 20.0 to 22.0.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * magnitude;
        if (step >= rough)
            break;
    }
    PlotScale scale;
    scale.step = step;
    scale.low = std::floor(low / step) * step;
    scale.high = std::ceil(high / step) * step;
    if (scale.high <= scale.low)
        scale.high = scale.low + step;
    // Half a step of slack keeps the last tick despite accumulated rounding.
    for (double tick = scale.low; tick <= scale.high + step / 2.0; tick += step)
        scale.ticks.append(std::fabs(tick) < step / 1e6 ? 0.0 : tick);
    return scale;
}
