/*
 * Resolves the ports, translates the arguments into FindOptions and runs a Finder on the event
 * loop, printing what it signals. Found sensors go to standard output, one line each, while
 * problems and progress go to standard error, so a script can read the results alone. The exit
 * status comes from the finder's results and not from the event loop's code.
 */
#include "assistant/findcommand.h"

#include "assistant/console.h"
#include "finding/finder.h"
#include "sensorlink/porttarget.h"

#include <QCoreApplication>

int RunFind(const FindArguments& arguments) {
    QList<PortTarget> ports;
    for (const QString& port : arguments.ports)
        ports.append(ResolvePort(port));
    if (arguments.ports.isEmpty()) {
        ports = MappedPorts();
        if (ports.isEmpty()) {
            PrintError(QStringLiteral("find: no serial port found (name one with --port)"));
            return 1;
        }
    }

    FindOptions options;
    // An empty list means no restriction. Filtering with it would remove every rate.
    if (!arguments.rates.isEmpty()) {
        // The given rates in Find's own order.
        options.rates.removeIf([&](int rate) { return !arguments.rates.contains(rate); });
    }
    options.sweep =
        arguments.sweepOnly ? FindOptions::Sweep::Only : FindOptions::Sweep::WhereUnclear;
    options.extraWait = arguments.extraWait;

    Finder finder;
    QObject::connect(&finder, &Finder::found, &finder, [](const FoundSensor& sensor) {
        PrintOut(QStringLiteral("%1 %2 %3 %4")
                     .arg(sensor.port)
                     .arg(sensor.baud)
                     .arg(sensor.address)
                     .arg(FoundHowText(sensor)));
    });
    QObject::connect(&finder, &Finder::portProblem, &finder,
                     [](const QString&, const QString& message) { PrintError(message); });
    QObject::connect(
        &finder, &Finder::sweepStarted, &finder, [&](const QString& port, const QList<int>& rates) {
            // The estimate is made for the rates of this sweep, which can be fewer than those the
            // search was started with.
            FindOptions swept = options;
            swept.rates = rates;
            const SweepTime time = FullSweepTime(swept);
            QStringList rateTexts;
            for (const int rate : rates)
                rateTexts << QString::number(rate);
            const bool everyRate = rates.size() == options.rates.size();
            const QString why = arguments.sweepOnly ? QString()
                                : everyRate
                                    ? QStringLiteral("no clean reply to the address query; ")
                                    : QStringLiteral("garbled replies to the address query at %1 "
                                                     "baud; ")
                                          .arg(rateTexts.join(QLatin1Char(',')));
            // The planned time is rounded up from microseconds to whole seconds: 1,200,000 gives
            // (1,200,000 + 999,999) / 1,000,000 = 2.
            PrintError(QStringLiteral("%1: %2sweeping addresses %3 to %4 at %5 baud (at most %6 s)")
                           .arg(port, why)
                           .arg(options.firstAddress)
                           .arg(options.lastAddress)
                           .arg(rateTexts.join(QLatin1Char(',')))
                           .arg((time.planned.count() + 999'999) / 1'000'000));
        });
    QObject::connect(&finder, &Finder::severalSensors, &finder, [](const QString& port, int count) {
        PrintError(QStringLiteral("%1: %2 sensors answer on this port; a write to address 250 "
                                  "would reach them all")
                       .arg(port)
                       .arg(count));
    });
    QObject::connect(&finder, &Finder::finished, &finder, [](bool) { QCoreApplication::exit(0); });
    finder.start(ports, options);
    // An exit called before exec has no effect. If the search has already ended within start,
    // entering the loop would mean waiting for a finish that is past.
    if (finder.running())
        QCoreApplication::exec();
    return finder.results().isEmpty() ? 1 : 0;
}
