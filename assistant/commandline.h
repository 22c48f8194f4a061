#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

// The exit statuses of the command line.
namespace ExitStatus {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1; // find: no sensor; log: could not start, port gone, row lost;
                                  // history: the history file cannot be read
inline constexpr int kUsage = 2;
inline constexpr int kNoReading = 3; // log: not one reading succeeded during the whole log
} // namespace ExitStatus

// The longest log accepted: ten years, far beyond any soak test and well within the
// deadline's range.
inline constexpr std::chrono::milliseconds kMaxLogDuration{315'360'000'000};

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

struct HistoryArguments {
    QString tag; // empty: every sensor
    bool csv = false;
    QString database; // empty: the assistant's own history
    int intervalMonths = 12;
};

struct ParsedCommand {
    enum class Kind { Find, Log, History, Help, Error };
    Kind kind = Kind::Error;
    FindArguments find;
    LogArguments log;
    HistoryArguments history;
    QString error; // for Kind::Error: what is wrong, one line
};

// arguments as QCoreApplication::arguments() gives them, the program first.
ParsedCommand ParseCommandLine(const QStringList& arguments);

// Whether these arguments ask for the command line rather than the window: false with no
// argument or with only Qt's own window options (-style fusion, -platform offscreen,
// -reverse); true for anything else, a mistyped command included.
bool WantsCommandLine(int argc, char* argv[]);

QString UsageText();
