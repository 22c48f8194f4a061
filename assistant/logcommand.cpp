/*
 * Opens the port, then the log file, and polls one sensor on the event loop, appending a row for
 * each reading. A row that cannot be written, the poller's stopped signal or the optional end
 * timer finishes the run, each through the stop lambda. The handlers share status, answering and
 * anyReading by reference, so these locals must live until the loop has returned.
 */
#include "assistant/logcommand.h"

#include "assistant/console.h"
#include "assistant/longtimer.h"
#include "records/readinglog.h"
#include "sensorlink/poller.h"
#include "sensorlink/pollrecord.h"
#include "sensorlink/porttarget.h"
#include "sensorlink/sensorlink.h"

#include <QCoreApplication>

int RunLog(const LogArguments& arguments) {
    const PortTarget port = ResolvePort(arguments.port);
    if (port.device.isEmpty()) {
        PrintError(QStringLiteral("log: %1 has no port behind it").arg(port.name));
        return ExitStatus::kFailed;
    }
    SensorLink link;
    link.setExtraWait(arguments.extraWait);
    // The port first: a port that cannot be opened leaves no empty log behind.
    if (!link.open(port.device, arguments.baud)) {
        PrintError(QStringLiteral("log: %1").arg(link.errorText()));
        return ExitStatus::kFailed;
    }
    ReadingLog log;
    if (!log.open(arguments.out, arguments.overwrite ? ReadingLog::Existing::Overwrite
                                                     : ReadingLog::Existing::Keep)) {
        PrintError(QStringLiteral("log: %1").arg(log.errorText()));
        return ExitStatus::kFailed;
    }

    Poller poller(&link);
    int status = ExitStatus::kOk;
    // The status is kept as well as passed to exit, because RunLog returns it even if the loop
    // never ran.
    auto stop = [&](int exitStatus) {
        status = exitStatus;
        poller.stop();
        QCoreApplication::exit(exitStatus);
    };
    // The technician hears of a sensor falling silent and of its return, once each.
    bool answering = true;
    bool anyReading = false;
    QObject::connect(&poller, &Poller::polled, &poller, [&](const PolledReading& reading) {
        // The row is written before the outcome is looked at, so failed polls are logged too.
        if (!log.append(LogRowFor(reading, port.name))) {
            PrintError(QStringLiteral("log: %1; stopped").arg(log.errorText()));
            stop(ExitStatus::kFailed);
            return;
        }
        const bool ok = reading.verdict.outcome == Outcome::Ok;
        anyReading = anyReading || ok;
        // Only a change is reported. As answering starts out true, a sensor silent from the first
        // poll is reported once, and one that answers from the start not at all.
        if (ok != answering)
            PrintError(
                ok ? QStringLiteral("log: %1 address %2 answers again")
                         .arg(port.name)
                         .arg(arguments.address)
                   : QStringLiteral("log: %1 address %2: %3")
                         .arg(port.name)
                         .arg(arguments.address)
                         .arg(OutcomeText(reading.verdict.outcome, reading.verdict.exceptionCode)));
        answering = ok;
    });
    QObject::connect(&poller, &Poller::stopped, &poller, [&](const QString& message) {
        PrintError(QStringLiteral("log: %1; stopped").arg(message));
        stop(ExitStatus::kFailed);
    });
    LongTimer end;
    QObject::connect(&end, &LongTimer::timeout, &poller, [&] {
        // A log whose every poll went unanswered has logged nothing of the sensor: a script
        // must not take it for a success.
        if (anyReading) {
            stop(ExitStatus::kOk);
            return;
        }
        PrintError(QStringLiteral("log: no reading succeeded during the whole log"));
        stop(ExitStatus::kNoReading);
    });
    // Without a duration the timer is never started, and no time limit ends the log.
    if (arguments.duration)
        end.start(*arguments.duration);

    poller.start(static_cast<std::uint8_t>(arguments.address), arguments.interval);
    // The loop is entered only while the poller runs; otherwise a log without a duration could
    // wait there with nothing to end it.
    if (poller.running())
        QCoreApplication::exec();
    log.close();
    return status;
}
