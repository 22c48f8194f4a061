#pragma once

#include "bench/processclock.h"

#include "bench/forwardingcommcontrol.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <vector>

class MainWindow;
class QApplication;

// The tool as it runs for an operator, in this process: the real window over the real
// serial control (with the recording decorator between them), shown on the offscreen
// platform, with the poll timer's ticks noted on their way to the window's tick handler.
class ToolBench {
public:
    struct CpuSample {
        std::int64_t wallNs = 0;
        std::int64_t cpuNs = 0; // user + system of this process
    };

    struct PollRun {
        int baud = 0;
        int intervalMs = 0;
        double cpuPercent = 0; // of one core, from the click on "循环" to the click on "停止"
        double wallSeconds = 0;
        std::int64_t cpuNs = 0;
        std::vector<std::int64_t> ticks;  // Timer2's timeouts
        std::vector<std::int64_t> writes; // the request's write(2) to the port completed
        std::vector<std::int64_t> reads;  // a read(2) of the port brought bytes
        ForwardingCommControl::Record port;
        std::int64_t portReads = 0;   // read(2) calls on the port
        std::int64_t portWakeups = 0; // the event loop woken for the port
        std::int64_t paints = 0;      // paint events of all widgets
        QString pollCount;            // lblCounter at the end
        QString eventCount;           // lblErrCounter at the end
    };

    explicit ToolBench(const QString& devicePath);
    ~ToolBench();

    // Shows the window and waits until it is on screen; false if it never is.
    bool show();
    // The same, and the bench ends unless the window is on screen with the port open; where,
    // if given, is named in the failure.
    void showWithPortOpen(const QString& where = {});
    // The baud rate as the operator picks it from the list, which reopens the port.
    bool selectBaud(int baud);
    bool portOpen() const;

    // Cyclic polling as the operator starts it, for the given time; the counters and
    // records cover that run only.
    // atMark, if given, is called just before the first poll and after every sliceMs of
    // polling (and at the end of a shorter last slice), with the polls made so far.
    PollRun poll(int intervalMs, int seconds, int sliceMs = 0,
                 const std::function<void(std::size_t polls)>& atMark = {});
    // Cyclic polling until the given number of polls has been made; onPoll runs just before
    // each poll's handler with the poll's number counted from 1. For counting instructions.
    void pollExactly(int intervalMs, std::size_t polls,
                     const std::function<void(std::size_t poll)>& onPoll);
    // What the recording decorator noted since the last call (or run), which starts a new record.
    ForwardingCommControl::Record takePortRecord() { return m_forward->Take(); }
    // Runs the event loop with nothing to do but keep the port open.
    CpuSample idle(int seconds);

    // Soak helper: the counters' captions right now, and the records so far.
    QString pollCount() const;
    QString eventCount() const;

    static void runEventLoopFor(int ms);
    static CpuSample sample();

private:
    QString m_devicePath;
    std::unique_ptr<QtCommControl> m_port;
    std::unique_ptr<ForwardingCommControl> m_forward;
    std::unique_ptr<MainWindow> m_window;
    std::vector<std::int64_t> m_ticks;
    std::function<void(std::size_t poll)> m_onTick;
};
