#pragma once

#include <string>
#include <vector>

namespace sim {

// Numbers and words as the options and the commands on stdin give them.
bool parseLong(const std::string& text, long min, long max, long& value);
bool parseDouble(const std::string& text, double min, double max, double& value);
std::vector<std::string> splitWords(const std::string& line);
std::string joinWords(const std::vector<std::string>& words);

} // namespace sim
