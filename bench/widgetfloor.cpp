/*
 * Measures what a bare Qt window costs when it only repeats the visible changes of a polling
 * cycle, as a floor for comparison. MeasureWidgetFloor builds a few widgets, then a 50 ms timer
 * plays the request and a single shot 15 ms later plays the reply. No port is involved. CPU time,
 * wall time and paint events over the run are divided into figures per cycle.
 */
#include "bench/widgetfloor.h"

#include "bench/eventcounter.h"
#include "bench/processclock.h"
#include "window/bytebox.h"
#include "window/statusimages.h"

#include <QEventLoop>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWidget>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// User and system time of the whole process, so work on other threads counts too.
std::int64_t CpuNs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 +
               static_cast<std::int64_t>(t.tv_usec) * 1000;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

} // namespace

FloorFigures MeasureWidgetFloor(int seconds, FloorWidgets widgets) {
    const bool likeTheWindow = widgets == FloorWidgets::LikeTheWindow;
    QWidget window;
    window.resize(607, 454);
    // The children belong to the window on the stack, which deletes them when the function
    // returns.
    auto* busy = new QLabel(&window);
    auto* connected = new QLabel(&window);
    // Both lamps lie on the same spot, so whichever was raised last is the one seen, and each
    // cycle swaps them twice.
    for (QLabel* lamp : {busy, connected})
        lamp->setGeometry(64, 144, 16, 16);
    if (likeTheWindow) {
        busy->setPixmap(QPixmap::fromImage(StatusLampImage(StatusLamp::Busy)));
        connected->setPixmap(QPixmap::fromImage(StatusLampImage(StatusLamp::Connected)));
        for (QLabel* lamp : {busy, connected})
            lamp->setAutoFillBackground(true);
    } else {
        busy->setStyleSheet(u"background: #FAEE02"_s);
        connected->setStyleSheet(u"background: #28FA02"_s);
    }
    auto* polls = new QLabel(u"0"_s, &window);
    polls->setGeometry(96, 344, 65, 17);
    auto* events = new QLabel(u"0"_s, &window);
    events->setGeometry(16, 344, 65, 17);
    QPlainTextEdit* sent = likeTheWindow ? new ByteBox(&window) : new QPlainTextEdit(&window);
    sent->setGeometry(16, 232, 145, 29);
    QPlainTextEdit* received = likeTheWindow ? new ByteBox(&window) : new QPlainTextEdit(&window);
    received->setGeometry(16, 280, 145, 33);
    window.show();

    int n = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        ++n;
        busy->raise();
        polls->setText(QString::number(n));
        // Emptying the box first makes the reply a real change of text in each cycle, although its
        // bytes stay the same.
        received->clear();
        sent->setPlainText(u"01 03 00 00 00 05 85 C9 00 "_s);
        // With the window as context, a reply still pending when the loop ends is dropped with the
        // window instead of running on locals that are gone.
        QTimer::singleShot(15, &window, [&] {
            received->setPlainText(u" 01 03 0A 09 C4 17 70 00 00 00 00 25 80 EC 48"_s);
            events->setText(QString::number(n));
            connected->raise();
        });
    });

    EventCounter counter;
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    const std::int64_t wall0 = MonotonicNs();
    const std::int64_t cpu0 = CpuNs();
    tick.start(50);
    loop.exec();
    tick.stop();
    const double cpu = static_cast<double>(CpuNs() - cpu0);
    const double wall = static_cast<double>(MonotonicNs() - wall0);
    FloorFigures figures;
    // If no tick came, the figures keep their defaults and nothing is divided by zero. For
    // example, 400 ms of CPU over 10 s and 200 cycles give 4 percent and 2 ms per cycle.
    if (wall > 0 && n > 0) {
        figures.cpuPercent = 100.0 * cpu / wall;
        figures.msPerCycle = cpu / 1e6 / n;
        figures.paintsPerCycle = static_cast<double>(counter.paints()) / n;
        figures.cycles = n;
    }
    return figures;
}
