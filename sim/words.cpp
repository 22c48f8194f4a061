/*
 * Parses range-checked numbers and splits or rejoins words; a failed parse returns false and
 * leaves the caller's value untouched.
 */
#include "sim/words.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace sim {

bool parseLong(const std::string& text, long min, long max, long& value) {
    // Empty text would otherwise pass as 0: strtol converts nothing, yet end already points at the
    // terminator.
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < min || v > max)
        return false;
    value = v;
    return true;
}

bool parseDouble(const std::string& text, double min, double max, double& value) {
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // The range test is negated to reject "nan", which strtod accepts and which fails both
    // comparisons.
    if (errno != 0 || *end != '\0' || !(v >= min && v <= max))
        return false;
    value = v;
    return true;
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// After splitWords, a run of white space comes back as one space.
std::string joinWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + word;
    return line;
}

} // namespace sim
