#pragma once

#include "sim/delivery.h"
#include "sim/fault.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr int kFactoryBaud = 9600;

struct Options {
    std::vector<std::uint8_t> addresses{1}; // one sensor per address, all on one line
    std::string device;
    std::string link;
    // The rate each sensor serves at from the start (one value: all of them); none given,
    // the rate sensors leave the factory with.
    std::vector<int> bauds;
    bool anyRate = false; // answer at whatever rate the port is set to, until a rate is written
    bool garble = false;  // a request at another rate gets junk instead of silence
    // Sensors that confirm an offset write but keep the offset they had, as a sensor whose
    // memory no longer takes writes does.
    std::vector<std::uint8_t> keepOffsets;
    // Sensors that refuse an offset write at their own address (exception 02) and take it only
    // at 250, so that on a line with others they must be calibrated alone.
    std::vector<std::uint8_t> refuseOwnWrites;
    bool steady = false;
    double temperature = 25.0;
    double humidity = 60.0;
    // Per sensor, or one value for all: the raw reading's bias from the chamber's true value,
    // and the time constant with which set temp/hum settle (0: at once).
    std::vector<double> biasTemperature{0.0};
    std::vector<double> biasHumidity{0.0};
    std::vector<double> tauSeconds{0.0};
    double noiseTemperature = 0;           // standard deviations of the measurement noise, in °C
    double noiseHumidity = 0;              // and in %RH
    std::vector<double> turnaroundMs{2.0}; // one per sensor, or one for all
    bool pacing = true;
    Delivery delivery = Delivery::Byte;
    bool timestamps = false;
    Fault fault;
    std::optional<unsigned long> seed;
};

// Reads the command line into options. Returns the exit status when the simulator is to stop
// at once (after --help, or with the message of a bad option on stderr).
std::optional<int> parseOptions(int argc, char** argv, Options& options);

} // namespace sim
