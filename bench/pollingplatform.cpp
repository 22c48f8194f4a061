/*
 * Starts the running executable again as a child with QT_QPA_PLATFORM set for it, waits for it
 * under a time budget, then parses the file its output went to. Each early return sets problem and
 * leaves rows empty, and a child that succeeds without printing a row gets a problem too.
 */
#include "bench/pollingplatform.h"

#include "bench/childprocess.h"
#include "bench/deliveryrow.h"
#include "bench/keyvalues.h"

#include <QtGlobal>
#include <fstream>
#include <sstream>

PlatformFigures MeasurePlatform(const Options& o, const std::string& logDir,
                                const std::string& platform) {
    PlatformFigures figures;
    figures.platform = platform;
    if (platform == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY")) {
        figures.problem = "no X server (DISPLAY is not set)";
        return figures;
    }
    const std::string outPath = logDir + "/rows-" + platform + ".txt";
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
    const bool started = child.startToFiles(argv, outPath, {}, {"QT_QPA_PLATFORM=" + platform});
    // Budget in ms: one run per delivery at each of two baud rates, 2 s of slack per run and 120 s
    // for everything else. With 60 s runs that is (4 * 2 * 62 + 120) * 1000 = 616000 ms. The
    // literal 2 has to follow the number of rates in kMatrixBauds.
    const int budgetMs = (static_cast<int>(kDeliveries.size()) * 2 * (o.seconds + 2) + 120) * 1000;
    const ChildProcess::End end = started ? child.finish(budgetMs) : ChildProcess::End::TimedOut;
    if (end != ChildProcess::End::Succeeded) {
        figures.problem = end == ChildProcess::End::Failed ? "the polling child failed (see above)"
                                                           : "the polling child did not finish";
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
