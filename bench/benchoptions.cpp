/*
 * Turns the command line into an Options value that the measurements read. Default program paths
 * are set first, the loop over the arguments then overrides them, and only afterwards are the
 * programs checked and the durations adjusted, because both depend on which modes were chosen. The
 * checks run from the widest need to the narrowest, with early returns for the modes that need no
 * more. Bad input ends in fail().
 */
#include "bench/benchoptions.h"

#include "bench/console.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

// Resolves a path against the folder of the running executable, not the working directory: for
// /b/bench/kv-bench, "../sim/kv4627s-sim" becomes /b/sim/kv4627s-sim. If the link cannot be read,
// self is empty and the result stays relative to the working directory.
std::string SiblingPath(const std::string& relative) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / relative).lexically_normal().string();
}

} // namespace

Options ParseOptions(int argc, char* argv[]) {
    Options o;
    bool watchSecondsGiven = false;
    bool minutesGiven = false;
    o.sim = SiblingPath("../sim/kv4627s-sim");
    o.probe = SiblingPath("kv-startup-probe");
    o.floor = SiblingPath("kv-floor-window");
    o.assistant = SiblingPath("../assistant/kv4627s-assistant");
    o.assistantWatch = SiblingPath("kv-assistant-watch");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Consumes the argument after the option by advancing the loop's own i, so the loop does
        // not see the number as an option. The range is checked on the long before the cast to
        // int, which also rejects values strtol had to clamp. An empty argument parses as 0 and is
        // refused because each min passed below is at least 1. The code relies on fail() not
        // returning.
        const auto number = [&](int& out, int min, int max) {
            if (i + 1 >= argc)
                fail(QString::fromStdString(arg + " needs a number"));
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || v < min || v > max)
                fail(QString::fromStdString(arg + " needs a number from " + std::to_string(min) +
                                            " to " + std::to_string(max)));
            out = static_cast<int>(v);
        };
        // A path option that comes last, with no value after it, matches no branch here and ends
        // as an unknown option.
        if (arg == "--soak")
            o.soak = true;
        else if (arg == "--assistant")
            o.assistantOnly = true;
        else if (arg == "--watch-soak")
            o.watchSoak = true;
        else if (arg == "--chamber")
            o.chamber = true;
        else if (arg == "--history")
            o.history = true;
        else if (arg == "--watch-seconds") {
            number(o.watchSeconds, 30, 24 * 3600);
            // Recorded separately because a typed 120 looks the same as the default, yet must not
            // be shortened at the end.
            watchSecondsGiven = true;
        } else if (arg == "--minutes") {
            number(o.minutes, 1, 24 * 60);
            minutesGiven = true;
        } else if (arg == "--seconds")
            number(o.seconds, 1, 3600);
        else if (arg == "--sim" && i + 1 < argc)
            o.sim = argv[++i];
        else if (arg == "--probe" && i + 1 < argc)
            o.probe = argv[++i];
        else if (arg == "--sim-option" && i + 1 < argc)
            o.simOptions.emplace_back(argv[++i]);
        else if (arg == "--floor" && i + 1 < argc)
            o.floor = argv[++i];
        else if (arg == "--log-dir" && i + 1 < argc)
            o.logDir = argv[++i];
        else if (arg == "--polling-rows")
            o.pollingRows = true;
        else if (arg == "--count-polls")
            number(o.countPolls, 1, 100'000);
        else if (arg == "--help" || arg == "-h") {
            say(u"Usage: kv-bench [--seconds S] [--sim PATH] [--probe PATH] [--floor PATH]\n"
                u"                [--log-dir DIR] [--sim-option ARG]... [--watch-seconds W]\n"
                u"       kv-bench --soak [--minutes M] [--sim-option ARG]...\n"
                u"       kv-bench --assistant [--watch-seconds W]\n"
                u"       kv-bench --watch-soak [--minutes M]\n"
                u"       kv-bench --chamber [--seconds S | --minutes M]\n"
                u"       kv-bench --history\n"
                u"The table: start-up, idle and memory, then cyclic polling at 50 ms at 9600 and\n"
                u"19200 baud for each delivery model of the simulated line (byte, fifo, usb1,\n"
                u"usb16), S seconds each (default 60), on the offscreen platform and, when\n"
                u"DISPLAY names an X server, on xcb, each column beside the bare-window floor\n"
                u"(kv-floor-window) over the same seconds, cut into 12 slices of S/12 s; then\n"
                u"instructions per poll under callgrind (the tool, and the floor with its widgets\n"
                u"as they stood and as the window builds them now) and mbpoll as the reference\n"
                u"master; then the calibration assistant: Find of one sensor at the rate Find\n"
                u"reaches last, the sweep of addresses 1 to 247 at four rates on a line with\n"
                u"nothing on it, and Watch at 1 s with the plot shown for W seconds (default 120,\n"
                u"or twice S when that is less) after about seven minutes at 100 ms that bring\n"
                u"the hex log to its steady size. With the default 60 s it takes about 29\n"
                u"minutes; --seconds 6 gives rough figures in about 12. The raw figures and\n"
                u"callgrind's files go to DIR (default: a scratch folder removed at the end).\n"
                u"--sim-option passes ARG to the simulator, e.g. --no-pacing to see what the\n"
                u"byte-by-byte arrival of a paced reply costs.\n"
                u"--assistant prints only the assistant's rows; --watch-soak runs only its Watch,\n"
                u"for M minutes (default 10).\n"
                u"--chamber prints only the watch on a chamber-load: 32 simulated sensors at\n"
                u"9600 polled once a second for S seconds (default 60; --minutes M for M\n"
                u"minutes), then a dead sensor among them, then the settling prediction over\n"
                u"time constants of 10 s to 10 min (in simulated time, and on the simulator\n"
                u"itself for 10 s and 30 s), then the chamber-load's history: about 7 minutes at\n"
                u"the default.\n"
                u"--history prints only the chamber-load's history: 32 sensors after 4 h at one\n"
                u"reading a second, saved into a SQLite file at each step of a run (the first\n"
                u"save, 64 offsets written, the judgement, the end), each step's time and what it\n"
                u"added to the write-ahead log: about a minute."_s);
            // Exits from inside the loop, so the usage can be read without a simulator in place; a
            // bad option earlier on the line still fails first.
            std::exit(0);
        } else
            fail(QString::fromStdString("unknown option '" + arg + "' (try --help)"));
    }
    // Checked for each mode, --history included, so that a missing program shows up now and not
    // minutes into a run.
    if (::access(o.sim.c_str(), X_OK) != 0)
        fail(u"no simulator at "_s + QString::fromStdString(o.sim));
    if (o.history)
        return o;
    if (o.chamber) {
        // minutes defaults to 10, so its value cannot tell whether it was typed. Zero makes
        // RunChamber() use o.seconds: --chamber alone watches for 60 s, --chamber --minutes 2 for
        // 120 s.
        o.chamberMinutes = minutesGiven ? o.minutes : 0;
        return o;
    }
    // The soak run is the one mode reaching this point that goes on without the assistant and its
    // Watch driver.
    if (!o.soak && ::access(o.assistant.c_str(), X_OK) != 0)
        fail(u"no assistant at "_s + QString::fromStdString(o.assistant));
    if (!o.soak && ::access(o.assistantWatch.c_str(), X_OK) != 0)
        fail(u"no Watch driver at "_s + QString::fromStdString(o.assistantWatch));
    // The full table is what remains when no narrower mode was chosen, so a run with
    // --polling-rows or --count-polls alone counts as one too and needs the probe and the floor
    // window.
    const bool fullTable = !o.soak && !o.assistantOnly && !o.watchSoak;
    if (fullTable && ::access(o.probe.c_str(), X_OK) != 0)
        fail(u"no start-up probe at "_s + QString::fromStdString(o.probe));

    if (fullTable && ::access(o.floor.c_str(), X_OK) != 0)
        fail(u"no floor window at "_s + QString::fromStdString(o.floor));

    // A short development run shortens the fixed-length measurements too.
    o.mbpollSeconds = std::min(o.mbpollSeconds, std::max(o.seconds, 5));
    // The inner max keeps at least 5 s and the outer min never lengthens the default: --seconds 6
    // gives 6, --seconds 2 gives 5, and --seconds 60 leaves 10.
    o.idleSeconds = std::min(o.idleSeconds, std::max(o.seconds, 5));
    // Twice the row length, but at least 30 s and at most the default: --seconds 6 gives 30,
    // --seconds 45 gives 90, and 60 or more keeps 120. A typed --watch-seconds is left alone.
    if (!watchSecondsGiven)
        o.watchSeconds = std::min(o.watchSeconds, std::max(2 * o.seconds, 30));
    return o;
}
