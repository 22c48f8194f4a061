// kv-floor-window: the bare-window floor as a program of its own, so that the bench can run it
// beside the tool over the same seconds, or count its instructions under callgrind.
//
//   kv-floor-window --widgets stood|now [--tally FILE]
//       cycles every 50 ms until ended; FILE (mapped) keeps its cycles and paint events
//   kv-floor-window --widgets stood|now --count N [--warm-up W] [--interval MS]
//       under callgrind: instruments cycles W+1 to W+N only (W is 20 unless given), prints
//       their paint events and exits; cycles every MS (50 unless given)

#include "bench/callgrindcontrol.h"
#include "bench/floortally.h"
#include "bench/floorwindow.h"
#include "window/applicationidentity.h"

#include <QApplication>
#include <QEvent>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void usage() {
    std::fputs("usage: kv-floor-window --widgets stood|now [--tally FILE] "
               "[--count N [--warm-up W] [--interval MS]]\n",
               stderr);
    std::exit(2);
}

// Adds every paint event of the process to the tally.
class PaintTally : public QObject {
public:
    explicit PaintTally(FloorTally& tally) : m_tally(tally) {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            m_tally.paints.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

private:
    FloorTally& m_tally;
};

} // namespace

int main(int argc, char* argv[]) {
    std::string widgets;
    std::string tallyPath;
    int count = 0;
    int warmUp = 20;
    int intervalMs = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--widgets")
            widgets = argv[i + 1];
        else if (arg == "--tally")
            tallyPath = argv[i + 1];
        else if (arg == "--count")
            count = std::atoi(argv[i + 1]);
        else if (arg == "--warm-up")
            warmUp = std::atoi(argv[i + 1]);
        else if (arg == "--interval")
            intervalMs = std::atoi(argv[i + 1]);
        else
            usage();
    }
    if ((widgets != "stood" && widgets != "now") || argc % 2 == 0 || count < 0 || warmUp < 0 ||
        intervalMs < 1)
        usage();

    if (count > 0 && !kCanCountInstructions) {
        std::fputs("kv-floor-window: built without valgrind's headers, cannot count\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    SetApplicationIdentity();
    FloorWindow window(widgets == "now" ? FloorWidgets::LikeTheWindow : FloorWidgets::AsTheyStood);

    FloorTally own;
    FloorTally* tally = tallyPath.empty() ? &own : MapFloorTally(tallyPath);
    if (!tally) {
        std::fprintf(stderr, "kv-floor-window: cannot map %s\n", tallyPath.c_str());
        return 1;
    }
    PaintTally paints(*tally);

    std::int64_t paintsBefore = 0;
    window.start(intervalMs, [&](int cycle) {
        tally->cycles.store(cycle, std::memory_order_relaxed);
        if (count == 0)
            return;
        if (cycle == warmUp + 1) {
            paintsBefore = tally->paints.load();
            StartCountingInstructions();
        } else if (cycle == warmUp + count + 1) {
            StopCountingInstructions();
            std::printf("counted cycles=%d paints=%lld\n", count,
                        static_cast<long long>(tally->paints.load() - paintsBefore));
            std::fflush(stdout);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}
