#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

struct FindArguments {
    QStringList ports; // as given; empty: every port of the COMn map
    QList<int> rates;  // empty: all four
    bool sweepOnly = false;
    std::chrono::milliseconds extraWait{0};
};

struct LogArguments {
    QString port;
    int baud = 9600;
    int address = 1;
    std::chrono::milliseconds interval{1000};
    std::optional<std::chrono::milliseconds> duration;
    QString out; // "-" for standard output
    bool overwrite = false;
    std::chrono::milliseconds extraWait{0};
};

struct ParsedCommand {
    enum class Kind { Find, Log, Help, Error };
    Kind kind = Kind::Error;
    FindArguments find;
    LogArguments log;
    QString error; // for Kind::Error: what is wrong, one line
};

// arguments as QCoreApplication::arguments() gives them, the program first.
ParsedCommand ParseCommandLine(const QStringList& arguments);

// Whether these arguments ask for the command line rather than the window.
bool WantsCommandLine(int argc, char* argv[]);

QString UsageText();
