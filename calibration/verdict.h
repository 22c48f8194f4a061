#pragma once

#include <optional>

// How the reading after the write compares with the reference.
enum class Verdict {
    Pass,      // within the tolerance
    Fail,      // closer than before, but not within the tolerance
    MovedAway, // further from the reference than before the write: the offset acts with the
               // opposite sign on this sensor, or the reference moved
};

Verdict JudgeAsLeft(double reference, double asFound, double asLeft, double tolerance);

// A second reference point, read after the offset was set at the first one. An offset shifts
// every reading by the same amount, so an error left at the second point is a slope (gain)
// error that no offset can fix.
struct SecondPointCheck {
    double error = 0.0; // reading - reference at the second point
    double gain = 1.0;  // change of the reading per change of the reference
    bool slopeError = false;
};

// nullopt when the two references are too close together (less than ten tolerances apart) to
// tell a slope from the noise.
std::optional<SecondPointCheck> CheckSecondPoint(double firstReference, double firstReading,
                                                 double secondReference, double secondReading,
                                                 double tolerance);
