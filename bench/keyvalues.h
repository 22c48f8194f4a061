#pragma once

#include <cstdlib>
#include <istream>
#include <map>
#include <string>

// The "key=value key=value" lines the bench's child processes print for it to read back;
// words without "=" are skipped.
using KeyValues = std::map<std::string, std::string>;

inline KeyValues ReadKeyValues(std::istream& in) {
    KeyValues fields;
    for (std::string word; in >> word;) {
        const auto eq = word.find('=');
        if (eq != std::string::npos)
            fields[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return fields;
}

// The value of key as a number; 0 when it is missing.
inline double NumberOf(const KeyValues& fields, const std::string& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
}

// The value of key as text; empty when it is missing.
inline std::string TextOf(const KeyValues& fields, const std::string& key) {
    const auto it = fields.find(key);
    return it == fields.end() ? std::string() : it->second;
}
