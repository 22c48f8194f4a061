// kv4627s-gateway: reads the KV4627S sensors on a box's RS-485 lines and publishes every
// reading to an MQTT broker, through an on-disk queue. Runs headless, as a service.

#include "gateway/configfile.h"
#include "gateway/gateway.h"
#include "gateway/mosquittopublisher.h"
#include "gateway/readingqueue.h"
#include "gateway/signalwatch.h"
#include "gateway/topics.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace {

// One line per event on stderr: the journal keeps it with its own time stamp.
void Log(const QString& text) {
    // The temporary byte array lives until fputs returns, so the pointer into it stays valid.
    std::fputs(
        (QStringLiteral("kv4627s-gateway: ") + text + QLatin1Char('\n')).toUtf8().constData(),
        stderr);
    std::fflush(stderr);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv4627s-gateway"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KV_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Reads KV4627S sensors on RS-485 lines and publishes their readings to an MQTT broker."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption configOption(QStringLiteral("config"),
                                          QStringLiteral("The configuration file (JSON)."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("Check the configuration file and exit."));
    const QCommandLineOption roundsOption(QStringLiteral("log-rounds"),
                                          QStringLiteral("Log every round's time and floor."));
    parser.addOptions({configOption, checkOption, roundsOption});
    // parse() leaves errors to this code, where process() would print its own message and exit.
    // The price is that help and version must be handled by hand below.
    if (!parser.parse(QCoreApplication::arguments())) {
        Log(parser.errorText());
        return 2;
    }
    // showHelp and showVersion end the process themselves, so neither falls through to the usage
    // check.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    // Stray arguments are refused too, so a file name given without --config is not silently
    // ignored.
    if (!parser.isSet(configOption) || !parser.positionalArguments().isEmpty()) {
        Log(QStringLiteral("usage: kv4627s-gateway --config FILE [--check]"));
        return 2;
    }

    const ConfigResult loaded = LoadGatewayConfig(parser.value(configOption));
    if (!loaded.config) {
        Log(loaded.error);
        return 2;
    }
    // Refers into loaded, which lives until main returns.
    const GatewayConfig& config = *loaded.config;
    // Leaves before the queue is opened or the publisher is created, so a check touches neither.
    // The summary goes to stdout, while faults go to stderr.
    if (parser.isSet(checkOption)) {
        std::fprintf(stdout, "%s: %d line(s), %d sensor(s), broker %s:%d\n",
                     parser.value(configOption).toUtf8().constData(), int(config.lines.size()),
                     config.sensorCount(), config.broker.host.toUtf8().constData(),
                     config.broker.port);
        return 0;
    }

    ReadingQueue queue;
    // Status 1 sets a queue that cannot be opened apart from bad arguments, a bad configuration or
    // a failed publisher setup, which give 2.
    if (!queue.open(config.queue.path, config.queue.maxReadings)) {
        Log(queue.errorText());
        return 1;
    }
    MosquittoPublisher publisher(config.broker, Topics::GatewayStatus(config.topicPrefix),
                                 QByteArray(kOffline));
    if (!publisher.setUp()) {
        Log(publisher.errorText());
        return 2;
    }
    // Holds plain pointers to the queue and the publisher, so it must be declared after them:
    // locals are destroyed in reverse order, and the gateway goes first.
    Gateway gateway(config, &queue, &publisher, &Log);
    gateway.setLogRounds(parser.isSet(roundsOption));
    SignalWatch stopSignals;
    QObject::connect(&stopSignals, &SignalWatch::stopRequested, &app, [&] {
        Log(QStringLiteral("stopping"));
        // Must come before quit(), as the farewell to the broker has to go out while the gateway
        // is still connected.
        gateway.shutdown();
        QCoreApplication::quit();
    });
    Log(QStringLiteral("%1 line(s), %2 sensor(s), broker %3:%4, queue %5 (limit %6)")
            .arg(config.lines.size())
            .arg(config.sensorCount())
            .arg(config.broker.host)
            .arg(config.broker.port)
            .arg(config.queue.path)
            .arg(config.queue.maxReadings));
    // Started after the stop handler is connected, so a stop request finds it in place. Timers and
    // queued signals run only once exec() turns the event loop.
    gateway.start();
    return QCoreApplication::exec();
}
