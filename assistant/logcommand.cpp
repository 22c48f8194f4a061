#include "assistant/logcommand.h"

#include "assistant/console.h"
#include "records/readinglog.h"
#include "sensorlink/porttarget.h"
#include "sensorlink/sensorlink.h"

#include <QCoreApplication>
#include <QTimer>

int RunLog(const LogArguments& arguments) {
    const PortTarget port = ResolvePort(arguments.port);
    if (port.device.isEmpty()) {
        PrintError(QStringLiteral("log: %1 has no port behind it").arg(port.name));
        return 1;
    }
    SensorLink link;
    link.setExtraWait(arguments.extraWait);
    // The port first: a port that cannot be opened leaves no empty log behind.
    if (!link.open(port.device, arguments.baud)) {
        PrintError(QStringLiteral("log: %1").arg(link.errorText()));
        return 1;
    }
    ReadingLog log;
    if (!log.open(arguments.out, arguments.overwrite ? ReadingLog::Existing::Overwrite
                                                     : ReadingLog::Existing::Keep)) {
        PrintError(QStringLiteral("log: %1").arg(log.errorText()));
        return 1;
    }

    Poller poller(&link);
    int status = 0;
    auto stop = [&](int exitStatus) {
        status = exitStatus;
        poller.stop();
        QCoreApplication::exit(exitStatus);
    };
    // The technician hears of a sensor falling silent and of its return, once each.
    bool answering = true;
    QObject::connect(&poller, &Poller::polled, &poller, [&](const PolledReading& reading) {
        if (!log.append({reading.time, port.name, reading})) {
            PrintError(QStringLiteral("log: %1").arg(log.errorText()));
            stop(1);
            return;
        }
        const bool ok = reading.verdict.outcome == Outcome::Ok;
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
        stop(1);
    });
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &poller, [&] { stop(0); });
    if (arguments.duration)
        end.start(*arguments.duration);

    poller.start(static_cast<std::uint8_t>(arguments.address), arguments.interval);
    if (poller.running())
        QCoreApplication::exec();
    log.close();
    return status;
}
