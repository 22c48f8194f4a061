#pragma once

#include <optional>
#include <string>
#include <vector>

// Find itself, run in this process over one port as the assistant runs it, timed from its
// start (the port opened, the first probe written) to the sensor found; without the program's
// start-up, which is timed on its own.
struct FindTiming {
    std::optional<double> foundMs;   // empty when nothing was found in time
    std::vector<double> probeSentMs; // when each probe went out, for the log
};

FindTiming TimeFind(const std::string& device, int timeoutMs);
