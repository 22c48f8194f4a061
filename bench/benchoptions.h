#pragma once

#include <string>
#include <vector>

struct Options {
    bool soak = false;
    bool pollingRows = false;   // a child that measures the polling rows on its Qt platform
    bool assistantOnly = false; // only the assistant's sections: Find, the sweep, Watch
    bool watchSoak = false;     // only the assistant's Watch, for o.minutes
    bool chamber = false;       // only the watch on a chamber-load and the settling prediction
    bool history = false;       // only the chamber-load's history saved step by step
    int chamberMinutes = 0;     // --chamber --minutes M: the load watched for M minutes
    int watchSeconds = 120;     // the assistant's Watch in the full table
    int minutes = 10;
    int seconds = 60; // each polling row
    int idleSeconds = 10;
    int startupRuns = 10;
    int mbpollSeconds = 20;
    std::string sim;
    std::string probe;
    std::string floor;          // kv-floor-window
    std::string assistant;      // kv4627s-assistant
    std::string assistantWatch; // kv-assistant-watch
    std::string valgrind = "/usr/bin/valgrind";
    std::string logDir; // where the raw figures are kept; the scratch folder when empty
    int countPolls = 0; // a child that makes this many polls under callgrind, counted
    std::string mbpoll = "/usr/bin/mbpoll";
    std::vector<std::string> simOptions; // for looking into a figure, e.g. --no-pacing
};

// Reads the command line; prints the usage and exits on --help, fails on a bad option.
Options ParseOptions(int argc, char* argv[]);
