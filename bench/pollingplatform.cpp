#include "bench/pollingplatform.h"

#include "bench/childprocess.h"
#include "bench/deliveryrow.h"
#include "bench/keyvalues.h"

#include <QtGlobal>
#include <csignal>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

PlatformFigures MeasurePlatform(const Options& o, const std::string& logDir,
                                const std::string& platform) {
    PlatformFigures figures;
    figures.platform = platform;
    if (platform == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        figures.problem = "no X server (DISPLAY is not set)";
        return figures;
    }
    const std::string outPath = logDir + "/rows-" + platform + ".txt";
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::vector<std::string> argv{
        "/proc/self/exe", "--polling-rows", "--seconds", std::to_string(o.seconds), "--sim", o.sim,
        "--floor",        o.floor};
    for (const std::string& s : o.simOptions) {
        argv.push_back("--sim-option");
        argv.push_back(s);
    }
    // The simulator's log of every request and reply stays with the run's figures.
    argv.push_back("--log-dir");
    argv.push_back(logDir);
    ChildProcess child;
    const bool started = child.start(argv, {-1, out, -1}, {"QT_QPA_PLATFORM=" + platform});
    ::close(out);
    int status = 0;
    const int budgetMs = (static_cast<int>(kDeliveries.size()) * 2 * (o.seconds + 2) + 120) * 1000;
    if (!started || !child.waitExit(budgetMs, &status)) {
        child.stop(SIGTERM, 3000);
        figures.problem = "the polling child did not finish";
        return figures;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        figures.problem = "the polling child failed (see above)";
        return figures;
    }
    std::ifstream text(outPath);
    for (std::string line; std::getline(text, line);) {
        std::istringstream words(line);
        const KeyValues f = ReadKeyValues(words);
        if (line.rfind("row ", 0) == 0) {
            figures.rows.push_back(RowFigures(f));
        } else if (line.rfind("memory ", 0) == 0) {
            figures.peakMb = NumberOf(f, "peak_mb");
        }
    }
    if (figures.rows.empty())
        figures.problem = "the polling child printed no rows";
    return figures;
}
