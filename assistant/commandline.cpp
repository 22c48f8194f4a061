#include "assistant/commandline.h"

#include <QCommandLineParser>
#include <QLocale>
#include <cstring>

namespace {

const QList<int> kRates = {2400, 4800, 9600, 19200};

const QCommandLineOption kPortOption(QStringLiteral("port"),
                                     QStringLiteral("COMn or a device path"),
                                     QStringLiteral("PORT"));
const QCommandLineOption kBaudOption(QStringLiteral("baud"), QStringLiteral("baud rate"),
                                     QStringLiteral("RATE"));
const QCommandLineOption kExtraWaitOption(QStringLiteral("extra-wait"),
                                          QStringLiteral("added to each reply timeout"),
                                          QStringLiteral("MS"));

// A whole number within [low, high], or nullopt.
std::optional<int> WholeNumber(const QString& text, int low, int high) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> Rate(const QString& text) {
    const auto rate = WholeNumber(text, 1, 1'000'000);
    if (!rate || !kRates.contains(*rate))
        return std::nullopt;
    return rate;
}

ParsedCommand Error(const QString& text) {
    ParsedCommand command;
    command.kind = ParsedCommand::Kind::Error;
    command.error = text;
    return command;
}

bool Parse(QCommandLineParser& parser, const QStringList& arguments, QString& error) {
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // The subcommand itself is the one positional argument.
    if (parser.positionalArguments().size() > 1) {
        error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().at(1));
        return false;
    }
    return true;
}

std::optional<std::chrono::milliseconds> ExtraWait(const QCommandLineParser& parser,
                                                   QString& error) {
    if (!parser.isSet(kExtraWaitOption))
        return std::chrono::milliseconds{0};
    const auto ms = WholeNumber(parser.value(kExtraWaitOption), 0, 60'000);
    if (!ms) {
        error = QStringLiteral("--extra-wait takes 0 to 60000 (ms)");
        return std::nullopt;
    }
    return std::chrono::milliseconds{*ms};
}

ParsedCommand ParseFind(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption sweep(QStringLiteral("sweep"),
                                   QStringLiteral("skip the address query, sweep at once"));
    parser.addOptions({kPortOption, kBaudOption, kExtraWaitOption, sweep});
    QString error;
    if (!Parse(parser, arguments, error))
        return Error(error);
    ParsedCommand command;
    command.kind = ParsedCommand::Kind::Find;
    command.find.ports = parser.values(kPortOption);
    for (const QString& text : parser.values(kBaudOption)) {
        const auto rate = Rate(text);
        if (!rate)
            return Error(
                QStringLiteral("--baud takes 2400, 4800, 9600 or 19200, not %1").arg(text));
        if (!command.find.rates.contains(*rate))
            command.find.rates.append(*rate);
    }
    command.find.sweepOnly = parser.isSet(sweep);
    const auto extra = ExtraWait(parser, error);
    if (!extra)
        return Error(error);
    command.find.extraWait = *extra;
    return command;
}

ParsedCommand ParseLog(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption address(QStringLiteral("address"), QStringLiteral("bus address"),
                                     QStringLiteral("N"));
    const QCommandLineOption interval(QStringLiteral("interval"), QStringLiteral("poll interval"),
                                      QStringLiteral("MS"));
    const QCommandLineOption duration(QStringLiteral("duration"), QStringLiteral("how long"),
                                      QStringLiteral("S"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("CSV file"),
                                 QStringLiteral("FILE"));
    const QCommandLineOption overwrite(QStringLiteral("overwrite"),
                                       QStringLiteral("replace an existing file"));
    parser.addOptions(
        {kPortOption, kBaudOption, kExtraWaitOption, address, interval, duration, out, overwrite});
    QString error;
    if (!Parse(parser, arguments, error))
        return Error(error);
    for (const auto* required : {&kPortOption, &kBaudOption, &address, &out})
        if (!parser.isSet(*required))
            return Error(QStringLiteral("log needs --%1").arg(required->names().constFirst()));
    for (const auto* single : {&kPortOption, &kBaudOption, &address, &out, &interval, &duration})
        if (parser.values(*single).size() > 1)
            return Error(
                QStringLiteral("--%1 given more than once").arg(single->names().constFirst()));

    ParsedCommand command;
    command.kind = ParsedCommand::Kind::Log;
    LogArguments& log = command.log;
    log.port = parser.value(kPortOption);
    const auto rate = Rate(parser.value(kBaudOption));
    if (!rate)
        return Error(QStringLiteral("--baud takes 2400, 4800, 9600 or 19200, not %1")
                         .arg(parser.value(kBaudOption)));
    log.baud = *rate;
    const auto a = WholeNumber(parser.value(address), 1, 247);
    if (!a)
        return Error(QStringLiteral("--address takes 1 to 247, not %1").arg(parser.value(address)));
    log.address = *a;
    if (parser.isSet(interval)) {
        const auto ms = WholeNumber(parser.value(interval), 100, 86'400'000);
        if (!ms)
            return Error(QStringLiteral("--interval takes 100 ms or more, not %1")
                             .arg(parser.value(interval)));
        log.interval = std::chrono::milliseconds{*ms};
    }
    if (parser.isSet(duration)) {
        bool ok = false;
        // Read in the C locale: a script's "1.5" must mean the same on every machine.
        const double seconds = QLocale::c().toDouble(parser.value(duration), &ok);
        if (!ok || !(seconds > 0.0) || seconds > 10.0 * 365 * 86400)
            return Error(QStringLiteral("--duration takes a number of seconds above 0, not %1")
                             .arg(parser.value(duration)));
        log.duration = std::chrono::milliseconds{static_cast<qint64>(seconds * 1000.0 + 0.5)};
    }
    log.out = parser.value(out);
    if (log.out.isEmpty())
        return Error(QStringLiteral("--out needs a file name, or - for standard output"));
    log.overwrite = parser.isSet(overwrite);
    const auto extra = ExtraWait(parser, error);
    if (!extra)
        return Error(error);
    log.extraWait = *extra;
    return command;
}

} // namespace

ParsedCommand ParseCommandLine(const QStringList& arguments) {
    const QString subcommand = arguments.value(1);
    if (subcommand == QLatin1String("find"))
        return ParseFind(arguments);
    if (subcommand == QLatin1String("log"))
        return ParseLog(arguments);
    if (subcommand == QLatin1String("help") || subcommand == QLatin1String("--help") ||
        subcommand == QLatin1String("-h")) {
        ParsedCommand command;
        command.kind = ParsedCommand::Kind::Help;
        return command;
    }
    if (subcommand.isEmpty())
        return Error(QStringLiteral("no command given"));
    return Error(QStringLiteral("unknown command: %1").arg(subcommand));
}

bool WantsCommandLine(int argc, char* argv[]) {
    if (argc < 2)
        return false;
    for (const char* word : {"find", "log", "help", "--help", "-h"})
        if (std::strcmp(argv[1], word) == 0)
            return true;
    return false;
}

QString UsageText() {
    return QStringLiteral(
        "Usage:\n"
        "  kv4627s-assistant find [--port COMn|PATH]... [--baud RATE]... [--sweep]\n"
        "                         [--extra-wait MS]\n"
        "      Finds KV4627S sensors: the address query at each rate, then, where no rate\n"
        "      answers cleanly, a sweep of addresses 1 to 247. Prints one line per sensor,\n"
        "      PORT RATE ADDRESS HOW (query or sweep). Without --port, every port of the\n"
        "      COMn map that exists. Exit status 0 when a sensor was found, 1 when none.\n"
        "  kv4627s-assistant log --port P --baud RATE --address N [--interval MS]\n"
        "                        [--duration S] --out FILE.csv [--overwrite] [--extra-wait MS]\n"
        "      Reads temperature, humidity and both offsets every MS milliseconds (default\n"
        "      1000, at least 100) for S seconds (default: until stopped) into a CSV file;\n"
        "      --out - writes to standard output. An existing file is kept unless\n"
        "      --overwrite is given.\n"
        "RATE is 2400, 4800, 9600 or 19200. --extra-wait lengthens every reply timeout, for\n"
        "gateways and radio links. Exit status 2 on a usage error.\n");
}
