// kv-bench: figures of the tool polling the simulated sensor over a pseudo-terminal paced
// like a real line. The bench process is the tool itself (real window, real serial control,
// offscreen platform); the simulator, the start-up probe and mbpoll run as child processes
// that the bench ends by their process ids, also when it fails or is interrupted.
//
//   kv-bench [--seconds S] [--sim PATH] [--probe PATH]   the full table
//   kv-bench --soak [--minutes M]                         long cyclic polling, memory per minute
//   kv-bench --assistant | --watch-soak [--minutes M]     the calibration assistant's rows only
//   kv-bench --chamber [--seconds S | --minutes M]        the watch on a chamber-load only
//   kv-bench --history                                    the chamber-load's history only
//   --sim-option ARG                                      passed on to the simulator
//
// Where things are: fullrun.cpp (the table and the order of its scenarios), pollingmatrix.h
// (cyclic polling at each baud rate and delivery model, one child process per Qt platform, and
// where its parts are), pollingscenario.cpp (the figures of one polling run), floorprocess.cpp
// and samesecondspairs.cpp (the bare-window floor beside the tool, kv-floor-window, over the
// same seconds), instructioncount.cpp and pollcount.cpp (instructions per poll under
// callgrind), startupscenario.cpp, mbpollscenario.cpp, soakscenario.cpp, toolbench.cpp (the
// window under test), sensorprocess.cpp (the simulator as a child), benchoptions.cpp (the
// command line); assistantsections.cpp (the assistant's Find, sweep and Watch: findscenario,
// sweepscenario, watchscenario, with kv-assistant-watch driving its window); chamberscenario.cpp
// and settlingscenario.cpp (32 sensors watched round by round, the settling prediction);
// historyscenario.cpp (the chamber-load's history saved at each step).

#include "bench/assistantsections.h"
#include "bench/benchoptions.h"
#include "bench/chamberscenario.h"
#include "bench/childprocess.h"
#include "bench/console.h"
#include "bench/fullrun.h"
#include "bench/historyscenario.h"
#include "bench/pollcount.h"
#include "bench/pollingrows.h"
#include "bench/scratchdir.h"
#include "bench/soakscenario.h"
#include "window/applicationidentity.h"

#include <QApplication>
#include <filesystem>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

int main(int argc, char* argv[]) {
    const Options o = ParseOptions(argc, argv);
    ChildProcess::installStopHandler();
    ScratchDir scratch;
    if (scratch.path().empty())
        fail(u"cannot create a scratch folder"_s);

    // The figures are for the offscreen platform, with or without a display; a child that
    // measures the polling rows runs on the platform it was given.
    if (!o.pollingRows)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // Qt wants one (and warns in every probe without it); a private one will do.
        const std::string runtime = scratch.path() + "/runtime";
        fs::create_directory(runtime);
        fs::permissions(runtime, fs::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    QApplication app(argc, argv);
    SetApplicationIdentity();

    if (o.pollingRows)
        return RunPollingRows(o, o.logDir.empty() ? scratch.path() : o.logDir);
    if (o.countPolls > 0)
        return RunPollCount(o, scratch.path());
    if (o.history)
        return RunHistory(scratch.path());
    if (o.chamber)
        return RunChamber(o, scratch.path());
    if (o.assistantOnly || o.watchSoak)
        return RunAssistant(o, scratch.path());
    return o.soak ? RunSoak(o, scratch.path()) : RunFull(o, scratch.path());
}
