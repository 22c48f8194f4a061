/*
 * Runs three programs side by side under callgrind and divides the instructions counted by the
 * polls or cycles done. Everything comes back through files in dir: callgrind's output holds the
 * instructions, and each program's standard output holds its own counts as key=value words. Both
 * kinds are read only after all three runs have ended well. On failure the result carries a
 * problem text and its per-poll figures stay 0, so callers must look at problem first.
 */
#include "bench/instructioncount.h"

#include "bench/childprocess.h"
#include "bench/keyvalues.h"
#include "bench/pollcount.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTimeoutMs = 300'000;

// The instructions callgrind counted while instrumentation ran: its "totals:" line (or, in
// older files, "summary:"), Ir being the first and only event collected.
std::int64_t CountedInstructions(const std::string& path) {
    std::ifstream in(path);
    // Stays -1 when the file cannot be opened or has neither line, which the caller rejects along
    // with 0.
    std::int64_t summary = -1;
    for (std::string line; std::getline(in, line);) {
        // A match at position 0 means the line begins with the word. strtoll skips the blanks
        // after it and stops at the next one, so "totals: 5000 70" gives 5000.
        if (line.rfind("totals:", 0) == 0)
            return std::strtoll(line.c_str() + 7, nullptr, 10);
        // Kept while reading on, because a "totals:" line further down takes precedence.
        if (line.rfind("summary:", 0) == 0)
            summary = std::strtoll(line.c_str() + 8, nullptr, 10);
    }
    return summary;
}

// A program under callgrind with instrumentation off at the start; the program turns it on
// and off itself.
class CallgrindRun {
public:
    bool start(const Options& o, const std::vector<std::string>& program,
               const std::string& outFile, const std::string& stdoutFile,
               const std::string& logFile) {
        // Valgrind's own options must stand before the program; whatever follows the program's
        // name goes to the program.
        std::vector<std::string> argv{o.valgrind, "--tool=callgrind", "--instr-atstart=no",
                                      "--callgrind-out-file=" + outFile};
        argv.insert(argv.end(), program.begin(), program.end());
        return m_child.startToFiles(argv, stdoutFile, logFile, {"QT_QPA_PLATFORM=offscreen"});
    }
    // False when it did not end well within the time.
    bool finish(int timeoutMs) { return m_child.finish(timeoutMs) == ChildProcess::End::Succeeded; }

private:
    ChildProcess m_child;
};

// What a counted run printed on its standard output.
KeyValues ReadKeyValuesFile(const std::string& path) {
    std::ifstream in(path);
    return ReadKeyValues(in);
}

} // namespace

InstructionFigures CountInstructions(const Options& o, const std::string& dir) {
    InstructionFigures figures;
    // The number asked for, replaced below by the number the tool reports.
    figures.polls = kCountedPolls;
    // The path is tested as it stands, without a search through PATH, so a bare name is looked for
    // in the working directory.
    if (::access(o.valgrind.c_str(), X_OK) != 0) {
        figures.problem = "no valgrind at " + o.valgrind;
        return figures;
    }
    std::error_code ec;
    // The tool under test is this same executable, started again with --count-polls. Passing ec
    // turns a failed lookup into an empty path instead of an exception.
    const std::string self = fs::read_symlink("/proc/self/exe", ec).string();
    const std::int64_t begun = MonotonicNs();
    const std::string count = std::to_string(kCountedPolls);

    // Instructions do not depend on what else runs, so the three runs share the machine.
    const std::string toolOut = dir + "/callgrind.tool.out";
    const std::string floorOut = dir + "/callgrind.floor-stood.out";
    const std::string floorNowOut = dir + "/callgrind.floor-now.out";
    // The two floor runs differ in the --widgets argument alone, so a difference between their
    // figures comes from the widgets.
    const auto floor = [&](const char* widgets) {
        return std::vector<std::string>{o.floor,
                                        "--widgets",
                                        widgets,
                                        "--count",
                                        count,
                                        "--warm-up",
                                        std::to_string(kWarmUpPolls),
                                        "--interval",
                                        std::to_string(kCountIntervalMs)};
    };
    CallgrindRun tool;
    CallgrindRun floorStood;
    CallgrindRun floorNow;
    const bool started =
        tool.start(o, {self, "--count-polls", count, "--sim", o.sim}, toolOut,
                   dir + "/count-tool.txt", dir + "/callgrind.tool.log") &&
        floorStood.start(o, floor("stood"), floorOut, dir + "/count-floor-stood.txt",
                         dir + "/callgrind.floor-stood.log") &&
        floorNow.start(o, floor("now"), floorNowOut, dir + "/count-floor-now.txt",
                       dir + "/callgrind.floor-now.log");
    // The limit applies to each wait separately: 300 s each, so up to about 15 minutes for three
    // waits in a row.
    const bool toolDone = tool.finish(kTimeoutMs);
    const bool floorsDone = floorStood.finish(kTimeoutMs) && floorNow.finish(kTimeoutMs);
    if (!started || !toolDone || !floorsDone) {
        figures.problem = "a run under callgrind did not finish (see the callgrind.*.log files)";
        return figures;
    }

    const auto number = [](const KeyValues& f, const char* key) {
        return static_cast<std::int64_t>(NumberOf(f, key));
    };
    const KeyValues t = ReadKeyValuesFile(dir + "/count-tool.txt");
    figures.decoded = number(t, "decoded");
    figures.reads = number(t, "reads");
    figures.wakeups = number(t, "wakeups");
    figures.paints = number(t, "paints");
    figures.floorPaints = number(ReadKeyValuesFile(dir + "/count-floor-stood.txt"), "paints");
    figures.floorLikeNowPaints = number(ReadKeyValuesFile(dir + "/count-floor-now.txt"), "paints");
    const std::int64_t polls = number(t, "polls");
    const std::int64_t toolIr = CountedInstructions(toolOut);
    const std::int64_t floorIr = CountedInstructions(floorOut);
    const std::int64_t floorNowIr = CountedInstructions(floorNowOut);
    // Catches a missing "polls" word, which reads as 0, and a missing total, which reads as -1. It
    // also keeps the division below from dividing by zero.
    if (polls <= 0 || toolIr <= 0 || floorIr <= 0 || floorNowIr <= 0) {
        figures.problem = "callgrind counted no instructions";
        return figures;
    }
    figures.polls = static_cast<int>(polls);
    // The tool's total is divided by the polls it reported, the floors' by the cycles they were
    // asked for. With 6,000,000 instructions over 200 polls, for example, this gives 30,000 per
    // poll.
    figures.toolPerPoll = static_cast<double>(toolIr) / static_cast<double>(polls);
    figures.floorPerCycle = static_cast<double>(floorIr) / kCountedPolls;
    figures.floorLikeNowPerCycle = static_cast<double>(floorNowIr) / kCountedPolls;
    figures.seconds = static_cast<double>(MonotonicNs() - begun) / 1e9;
    return figures;
}
