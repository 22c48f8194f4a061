#pragma once

#include "calibration/batchrecord.h"

// The smallest step of a reading: the sensor reports hundredths.
inline constexpr double kSensorResolution = 0.01;

// What goes into one quantity's uncertainty, each in the quantity's unit.
struct UncertaintyInputs {
    double referenceExpanded = 0.0; // the reference's expanded uncertainty (k = 2), from its
                                    // certificate
    double windowSpread = 0.0;      // max - min of the readings in the stability window
    double uniformity = 0.0;        // the chamber's uniformity, ± as the technician gave it
};

// The expanded uncertainty (k = 2) of one quantity with its parts as standard uncertainties:
// the reference's U / 2, the resolution as a rectangular distribution of full width 0.01
// (0.01 / (2√3)), the window's spread the same way (spread / (2√3)), the uniformity as a
// rectangular distribution of half width `uniformity` (uniformity / √3); combined
// root-sum-square and doubled.
UncertaintyBudget ExpandedUncertainty(const UncertaintyInputs& inputs);
