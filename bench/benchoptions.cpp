#include "bench/benchoptions.h"

#include "bench/console.h"

#include <cstdlib>
#include <filesystem>

#include <unistd.h>

using namespace Qt::StringLiterals;
namespace fs = std::filesystem;

namespace {

std::string SiblingPath(const std::string& relative) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / relative).lexically_normal().string();
}

} // namespace

Options ParseOptions(int argc, char* argv[]) {
    Options o;
    o.sim = SiblingPath("../sim/kv4627s-sim");
    o.probe = SiblingPath("kv-startup-probe");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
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
        if (arg == "--soak")
            o.soak = true;
        else if (arg == "--minutes")
            number(o.minutes, 1, 24 * 60);
        else if (arg == "--seconds")
            number(o.seconds, 1, 3600);
        else if (arg == "--sim" && i + 1 < argc)
            o.sim = argv[++i];
        else if (arg == "--probe" && i + 1 < argc)
            o.probe = argv[++i];
        else if (arg == "--sim-option" && i + 1 < argc)
            o.simOptions.emplace_back(argv[++i]);
        else if (arg == "--help" || arg == "-h") {
            say(u"Usage: kv-bench [--seconds S] [--sim PATH] [--probe PATH] [--sim-option ARG]...\n"
                u"       kv-bench --soak [--minutes M] [--sim-option ARG]...\n"
                u"--sim-option passes ARG to the simulator, e.g. --no-pacing to see what the\n"
                u"byte-by-byte arrival of a paced reply costs."_s);
            std::exit(0);
        } else
            fail(QString::fromStdString("unknown option '" + arg + "' (try --help)"));
    }
    if (::access(o.sim.c_str(), X_OK) != 0)
        fail(u"no simulator at "_s + QString::fromStdString(o.sim));
    if (!o.soak && ::access(o.probe.c_str(), X_OK) != 0)
        fail(u"no start-up probe at "_s + QString::fromStdString(o.probe));

    return o;
}
