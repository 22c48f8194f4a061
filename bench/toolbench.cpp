/*
 * Drives the real window from inside the process and collects what a polling run costs in CPU
 * time, port calls and paints. The window talks to the serial control through a forwarding layer,
 * and each timer tick passes through a lambda here that records it before calling the window's
 * handler. show() has to come before a measured run, because it starts the watch on the device
 * that poll() reads its port figures from. Both polling methods click the form's own buttons and
 * share m_ticks, which they clear at the start.
 */
#include "bench/toolbench.h"

#include "bench/childprocess.h"
#include "bench/console.h"
#include "bench/eventcounter.h"
#include "bench/portwrites.h"
#include "bench/timerecord.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"
#include "window/polling.h"
#include "window/toolkittimer.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <fstream>
#include <string>

ToolBench::ToolBench(const QString& devicePath)
    : m_devicePath(devicePath), m_port(std::make_unique<QtCommControl>()),
      m_forward(std::make_unique<ForwardingCommControl>(*m_port)),
      m_window(std::make_unique<MainWindow>(*m_forward)) {
    m_ticks = EmptyTimeRecord();
    m_window->load();

    // Ticks go through here on their way to the handler, so each one is timed as it fires.
    FrmMain& f = m_window->form();
    // The null slot drops every connection from this timeout to the window, so a handler connected
    // there does not run a second time beside the call below.
    QObject::disconnect(f.Timer2, &ToolkitTimer::timeout, m_window.get(), nullptr);
    QObject::connect(f.Timer2, &ToolkitTimer::timeout, m_window.get(), [this] {
        m_ticks.push_back(MonotonicNs());
        // The tick is already recorded at this point, so the first one is reported as 1, and the
        // callback runs before the handler does its work.
        if (m_onTick)
            m_onTick(m_ticks.size());
        Timer2_Timer(m_window->form());
    });
}

// m_ticks and m_onTick are declared after m_window and would by default be destroyed before it.
// Resetting the window here ends it while both still exist for the tick lambda.
ToolBench::~ToolBench() {
    PortWrites::StopWatching();
    // The window refers to the controls, the controls not to the window.
    m_window.reset();
    m_forward.reset();
    m_port.reset();
}

bool ToolBench::show() {
    m_window->show();
    const std::int64_t until = MonotonicNs() + 10'000'000'000;
    while (MonotonicNs() < until) {
        // The native window may not exist yet, hence the null check before asking whether it is
        // exposed.
        if (m_window->windowHandle() && m_window->windowHandle()->isExposed())
            break;
        runEventLoopFor(5);
    }
    runEventLoopFor(200); // first paint and whatever start-up left queued
    PortWrites::WatchDevice(m_devicePath.toStdString());
    return m_window->windowHandle() && m_window->windowHandle()->isExposed();
}

void ToolBench::showWithPortOpen(const QString& where) {
    if (!show() || !portOpen())
        fail(QStringLiteral("the window did not show with the port open") +
             (where.isEmpty() ? QString() : QStringLiteral(" on ") + where));
}

bool ToolBench::selectBaud(int baud) {
    FrmMain& f = m_window->form();
    const int index = f.Combo2->findText(QString::number(baud));
    if (index < 0)
        return false;
    f.Combo2->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt keeps for a choice made by the user,
    // so it is sent by hand.
    emit f.Combo2->activated(index);
    runEventLoopFor(100);
    // The port has been reopened by now, so the device is watched afresh.
    return PortWrites::WatchDevice(m_devicePath.toStdString());
}

bool ToolBench::portOpen() const {
    return m_port->portOpen().value_or(false);
}

void ToolBench::runEventLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

ToolBench::CpuSample ToolBench::sample() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const auto ns = [](const timeval& tv) {
        return static_cast<std::int64_t>(tv.tv_sec) * 1'000'000'000 +
               static_cast<std::int64_t>(tv.tv_usec) * 1000;
    };
    return {MonotonicNs(), ns(ru.ru_utime) + ns(ru.ru_stime)};
}

ToolBench::PollRun ToolBench::poll(int intervalMs, int seconds, int sliceMs,
                                   const std::function<void(std::size_t polls)>& atMark) {
    FrmMain& f = m_window->form();
    PollRun run;
    run.intervalMs = intervalMs;

    // Results of earlier activity are thrown away here, so that the records start empty for this
    // run.
    m_ticks.clear();
    PortWrites::Take();
    m_forward->Take();

    f.txtTimerSet->setText(QString::number(intervalMs));
    EventCounter events(PortWrites::WatchedFd());
    PortWrites::TakeReads();
    PortWrites::TakeReadTimes();
    const CpuSample before = sample();
    if (atMark)
        atMark(0);
    f.cmdOneM->click();
    if (atMark && sliceMs > 0) {
        // The last slice is cut to what remains: 10 s in slices of 4000 ms run as 4000, 4000 and
        // 2000, with a mark after each.
        for (int left = seconds * 1000; left > 0; left -= sliceMs) {
            runEventLoopFor(std::min(left, sliceMs));
            atMark(m_ticks.size());
        }
    } else {
        runEventLoopFor(seconds * 1000);
    }
    f.cmdStopOnce->click();
    // The closing sample and the counters are taken before the wait for the last reply, so that
    // the wait does not dilute the CPU share. The writes, reads and port record are taken after it
    // and so include that reply.
    const CpuSample after = sample();
    run.portReads = PortWrites::TakeReads();
    run.portWakeups = events.wakeups();
    run.paints = events.paints();

    runEventLoopFor(std::max(500, 4 * intervalMs)); // the last reply
    run.wallSeconds = static_cast<double>(after.wallNs - before.wallNs) / 1e9;
    run.cpuNs = after.cpuNs - before.cpuNs;
    // Time of all threads is summed, so 0.3 s of CPU over 60 s gives 0.5, and several busy threads
    // can pass 100.
    run.cpuPercent =
        100.0 * static_cast<double>(run.cpuNs) / static_cast<double>(after.wallNs - before.wallNs);
    run.ticks = Recorded(m_ticks);
    run.writes = PortWrites::Take();
    run.reads = PortWrites::TakeReadTimes();
    run.port = m_forward->Take();
    run.pollCount = f.lblCounter->text();
    run.eventCount = f.lblErrCounter->text();
    return run;
}

void ToolBench::pollExactly(int intervalMs, std::size_t polls,
                            const std::function<void(std::size_t poll)>& onPoll) {
    FrmMain& f = m_window->form();
    m_ticks.clear();
    f.txtTimerSet->setText(QString::number(intervalMs));
    QEventLoop loop;
    // The lambda refers to locals of this call, so it must be cleared before returning. polls has
    // to be at least 1, as no tick is numbered 0 and the loop would not end.
    m_onTick = [&](std::size_t poll) {
        onPoll(poll);
        if (poll == polls)
            loop.quit();
    };
    f.cmdOneM->click();
    loop.exec();
    m_onTick = nullptr;
    f.cmdStopOnce->click();
    runEventLoopFor(std::max(500, 4 * intervalMs)); // the last reply
    m_ticks.clear();
}

ToolBench::CpuSample ToolBench::idle(int seconds) {
    const CpuSample before = sample();
    runEventLoopFor(seconds * 1000);
    const CpuSample after = sample();
    // Unlike sample(), this returns differences: the time elapsed and the CPU time used within it.
    return {after.wallNs - before.wallNs, after.cpuNs - before.cpuNs};
}

QString ToolBench::pollCount() const {
    return m_window->form().lblCounter->text();
}

QString ToolBench::eventCount() const {
    return m_window->form().lblErrCounter->text();
}
