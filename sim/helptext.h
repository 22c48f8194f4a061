#pragma once

namespace sim {

// What --help prints: the options, the registers, the line and the commands on stdin.
extern const char* const kHelpText;

} // namespace sim
