/*
 * Runs one search on an event loop of its own and turns Finder's signals into times on one clock;
 * the loop ends when the search finishes or the timeout passes.
 */
#include "bench/findtiming.h"

#include "finding/finder.h"
#include "sensorlink/porttarget.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

FindTiming TimeFind(const std::string& device, int timeoutMs) {
    FindTiming timing;
    PortTarget port;
    port.name = QString::fromStdString(device);
    port.device = port.name;
    Finder finder;
    QEventLoop loop;
    QElapsedTimer clock;
    QObject::connect(&finder, &Finder::frameSent, &loop, [&](const QString&, const QByteArray&) {
        timing.probeSentMs.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    });
    QObject::connect(&finder, &Finder::found, &loop, [&](const FoundSensor&) {
        if (!timing.foundMs)
            timing.foundMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    });
    QObject::connect(&finder, &Finder::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    finder.start({port});
    // A search already over when start() returns has sent its quit before exec(), where it has no
    // effect, and would cost the whole timeout.
    if (finder.running())
        loop.exec();
    finder.cancel();
    return timing;
}
