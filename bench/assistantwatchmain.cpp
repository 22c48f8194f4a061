// kv-assistant-watch: the assistant's window as a technician leaves it watching a sensor, for
// the bench to measure from outside. It shows the window, types the sensor into the bar, opens
// 观察, sets the interval and presses Start, then prints "watching" and keeps watching until it
// is ended. Everything else (CPU, memory, readings) the bench reads from outside the process.
// With --fill-log-from B it first watches sensor B on the same line at the shortest interval
// until the hex log has been filled eight times over, then stops and watches sensor A at the
// interval: a full log settles to its memory only after the text of removed lines has been
// reclaimed a few times, which at 1 s takes about an hour. Another sensor's readings never
// reach A's plot (the window starts it afresh for another sensor), so the plot holds only the
// readings at the interval, as it does for a technician who watched one sensor before this one.
// With --heap-log FILE it writes the heap in use every second from "watching" on, as
// "SECONDS KB" lines: the memory the window holds, which the bench cannot read from outside.
//
//   kv-assistant-watch --port PATH --baud N --address A [--interval MS] [--fill-log-from B]
//                      [--heap-log FILE]

#include "assistantwindow/assistantlanguage.h"
#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/hexlog.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/watchpage.h"
#include "assistantwindow/watchsession.h"
#include "sensorlink/poller.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A message box would wait for a click that never comes: the message goes to stderr instead,
// and the bench sees that Watch never started.
class StderrMessenger : public Messenger {
public:
    void inform(QWidget*, const QString& text) override { print(text); }
    void warn(QWidget*, const QString& text) override { print(text); }
    bool ask(QWidget*, const QString& text) override {
        print(text);
        return false;
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return {};
    }

private:
    static void print(const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

// A request and its reply.
constexpr int kLinesPerReading = 2;
constexpr int kFillsBeforeSteady = 8;

struct Arguments {
    QString port;
    int baud = 9600;
    int address = 1;
    int intervalMs = 1000;
    int fillAddress = 0; // none
    QString heapLog;
};

Arguments Parse(int argc, char* argv[]) {
    Arguments a;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (i + 1 >= argc)
            break;
        const char* value = argv[++i];
        if (key == "--port")
            a.port = QString::fromLocal8Bit(value);
        else if (key == "--baud")
            a.baud = std::atoi(value);
        else if (key == "--address")
            a.address = std::atoi(value);
        else if (key == "--interval")
            a.intervalMs = std::atoi(value);
        else if (key == "--fill-log-from")
            a.fillAddress = std::atoi(value);
        else if (key == "--heap-log")
            a.heapLog = QString::fromLocal8Bit(value);
    }
    return a;
}

// What the heap hands out, in the arena and in blocks of their own; -1 without glibc.
long long HeapInUseKb() {
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The bench gives this process a configuration folder of its own: the technician's
    // settings are neither read nor changed.
    QApplication::setApplicationName(QStringLiteral("kv4627s-assistant"));
    QApplication::setOrganizationName(QStringLiteral("kv4627s"));
    const Arguments arguments = Parse(argc, argv);
    if (arguments.port.isEmpty()) {
        std::fprintf(stderr, "usage: kv-assistant-watch --port PATH --baud N --address A "
                             "[--interval MS] [--fill-log-from B] [--heap-log FILE]\n");
        return 2;
    }
    InstallAssistantTranslations();
    AssistantWindow window(std::make_unique<StderrMessenger>());
    window.loadSettings();
    window.show();

    WatchPage* watch = window.watchPage();
    HexLog* log = window.hexLog();
    const auto startWatch = [&](int intervalMs) {
        watch->intervalField()->setValue(intervalMs);
        watch->startButton()->click();
        return watch->stopButton()->isEnabled();
    };
    QFile heapLog(arguments.heapLog);
    QElapsedTimer sinceWatching;
    QTimer heapSample;
    heapSample.setInterval(1000);
    QObject::connect(&heapSample, &QTimer::timeout, &window, [&] {
        heapLog.write(
            QByteArray::number(static_cast<double>(sinceWatching.elapsed()) / 1000.0, 'f', 1) +
            ' ' + QByteArray::number(HeapInUseKb()) + '\n');
        heapLog.flush();
    });
    const auto announce = [&] {
        if (!startWatch(arguments.intervalMs)) {
            QApplication::exit(1);
            return;
        }
        sinceWatching.start();
        if (!arguments.heapLog.isEmpty() &&
            heapLog.open(QIODevice::WriteOnly | QIODevice::Truncate))
            heapSample.start();
        std::printf("watching\n");
        std::fflush(stdout);
    };
    QTimer fillCheck;
    fillCheck.setInterval(1000);
    QObject::connect(&fillCheck, &QTimer::timeout, &window, [&] {
        if (window.watchSession()->polls() * kLinesPerReading <
            kFillsBeforeSteady * log->maximumBlockCount())
            return;
        fillCheck.stop();
        watch->stopButton()->click();
        window.sensorBar()->setTarget(arguments.port, arguments.baud, arguments.address);
        announce();
    });
    QTimer::singleShot(0, &window, [&] {
        window.steps()->setCurrentWidget(watch);
        if (arguments.fillAddress == 0) {
            window.sensorBar()->setTarget(arguments.port, arguments.baud, arguments.address);
            announce();
            return;
        }
        window.sensorBar()->setTarget(arguments.port, arguments.baud, arguments.fillAddress);
        if (!startWatch(static_cast<int>(Poller::kMinInterval.count()))) {
            QApplication::exit(1);
            return;
        }
        fillCheck.start();
    });
    return QApplication::exec();
}
