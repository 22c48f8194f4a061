#pragma once

#include "sim/rtu.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace sim {

// A fault applied to every reply, as the fault command and --fault set it.
struct Fault {
    enum Kind { None, Silent, Late, BadCrc, Noise, Echo, Truncate, Exception } kind = None;
    long amount = 0;

    std::string describe() const;
};

// words[0] is the fault kind, words[1] its number where it takes one; on failure, error says
// what is wrong.
std::optional<Fault> parseFault(const std::vector<std::string>& words, std::string& error);

// The sensor's reply to one request as the fault makes it. start is when the reply may begin
// (the turnaround after arrival); a late reply moves it. Returns false when nothing goes out,
// with the log line that says why in note.
bool applyFault(const Fault& fault, const Bytes& request, std::int64_t arrival,
                std::mt19937& random, Bytes& reply, std::int64_t& start, std::string& note);

} // namespace sim
