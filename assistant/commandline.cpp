/*
 * Turns the argument list into a ParsedCommand, and decides from the raw argv whether the command
 * line should answer at all. ParseCommandLine looks at the first argument and hands the whole list
 * to the parser of that subcommand. Each of those declares its own options, lets Parse run
 * QCommandLineParser over them, then checks and converts the texts itself. The first problem found
 * ends the parse with a command of kind Error, so a caller never gets a half-filled Find, Log or
 * History.
 */
#include "assistant/commandline.h"

#include "sensorlink/baudrates.h"

#include <QCommandLineParser>
#include <QLocale>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

namespace {

// Candidates for the "did you mean" hint only. ParseCommandLine compares against its own literals,
// so a new subcommand has to be added in both places.
constexpr std::array<std::string_view, 4> kCommands = {"find", "log", "history", "help"};

// The three options here are shared by find and log. History does not add them to its parser and
// so rejects them as unknown.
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
    // toInt reports stray characters and overflow through ok, so "12x" and "99999999999" fail
    // there and not in the range test.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high)
        return std::nullopt;
    return value;
}

// The range only bounds the conversion; membership in kSensorBaudRates decides. 9601 lies within
// the range and still gives nullopt.
std::optional<int> Rate(const QString& text) {
    const auto rate = WholeNumber(text, 1, 1'000'000);
    if (!rate || !kSensorBaudRates.contains(*rate))
        return std::nullopt;
    return rate;
}

// "2400, 4800, 9600 or 19200".
QString RatesText() {
    QStringList rates;
    for (int rate : kSensorBaudRates)
        rates << QString::number(rate);
    // Taking the last rate out leaves the others for the commas, and "or" attaches it again. The
    // rate list must not be empty.
    const QString last = rates.takeLast();
    return rates.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// Builds a fresh command, so nothing parsed before the error travels along with it.
ParsedCommand Error(const QString& text) {
    ParsedCommand command;
    command.kind = ParsedCommand::Kind::Error;
    command.error = text;
    return command;
}

// Returns false with error set, or true with error untouched. parse() leaves reporting to the
// caller, where process() would print the message and end the program itself.
bool Parse(QCommandLineParser& parser, const QStringList& arguments, QString& error) {
    // With this mode -port COM3 means the same as --port COM3. The default mode would read -port
    // as the bundled short options p, o, r and t.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    if (!parser.parse(arguments)) {
        error = parser.errorText();
        return false;
    }
    // The subcommand itself is the one positional argument.
    if (parser.positionalArguments().size() > 1) {
        // Index 0 is the subcommand, so index 1 is the first surplus word: "find COM3" names COM3
        // here.
        error = QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().at(1));
        return false;
    }
    return true;
}

// An absent option gives zero, a valid one its milliseconds, and a bad one nullopt with error set.
// Callers must test the optional and not the value, since zero is a legitimate wait. If the option
// is repeated, value() returns the last one given.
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

// --port and --baud may be repeated. Either list stays empty when its option is absent, which
// RunFind takes as no restriction. Ports are passed on as typed, duplicates included.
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
            return Error(QStringLiteral("--baud takes %1, not %2").arg(RatesText(), text));
        // A repeated rate is kept once: 9600, 9600, 2400 becomes 9600, 2400.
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

// Checks in three passes: the required options are present, no single-value option is repeated,
// then each value converts and lies in its range. An absent --interval or --duration leaves the
// LogArguments default, 1000 ms and no end.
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
    // QCommandLineParser has no notion of a required option, so presence is tested by hand. The
    // first one missing in this order is the one named.
    for (const auto* required : {&kPortOption, &kBaudOption, &address, &out})
        if (!parser.isSet(*required))
            return Error(QStringLiteral("log needs --%1").arg(required->names().constFirst()));
    // value() would quietly take the last of several values, so repetition is refused before any
    // value is read.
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
        return Error(
            QStringLiteral("--baud takes %1, not %2").arg(RatesText(), parser.value(kBaudOption)));
    log.baud = *rate;
    // RunLog narrows the address to eight bits, which this range makes lossless.
    const auto a = WholeNumber(parser.value(address), 1, 247);
    if (!a)
        return Error(QStringLiteral("--address takes 1 to 247, not %1").arg(parser.value(address)));
    log.address = *a;
    if (parser.isSet(interval)) {
        // The upper bound is one day in milliseconds, which still fits an int.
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
        // Whole milliseconds; "inf" and "nan" read as numbers and fail the range.
        const double ms = ok ? std::round(seconds * 1000.0) : 0.0;
        // Any comparison with NaN is false, so !(ms >= 1.0) catches it where ms < 1.0 would let it
        // through; infinity fails the upper bound. "1.5" gives 1500 and passes, while "0.0004"
        // rounds to 0 and is refused.
        if (!ok || !(ms >= 1.0) || ms > static_cast<double>(kMaxLogDuration.count()))
            return Error(QStringLiteral("--duration takes 0.001 to %1 seconds (ten years), not %2")
                             .arg(kMaxLogDuration.count() / 1000)
                             .arg(parser.value(duration)));
        // The cast must stay behind the range test: converting a double that does not fit the
        // integer type is undefined behaviour.
        log.duration = std::chrono::milliseconds{static_cast<qint64>(ms)};
    }
    log.out = parser.value(out);
    // Being set is not enough: --out followed by an empty string counts as set but names no file.
    if (log.out.isEmpty())
        return Error(QStringLiteral("--out needs a file name, or - for standard output"));
    log.overwrite = parser.isSet(overwrite);
    const auto extra = ExtraWait(parser, error);
    if (!extra)
        return Error(error);
    log.extraWait = *extra;
    return command;
}

// No option is required here. An absent one leaves the HistoryArguments default, where an empty
// tag means every sensor and an empty database the assistant's own file.
ParsedCommand ParseHistory(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption tag(QStringLiteral("tag"), QStringLiteral("one sensor's tag"),
                                 QStringLiteral("T"));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("CSV for scripts"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("the history file"), QStringLiteral("FILE"));
    const QCommandLineOption interval(QStringLiteral("interval"),
                                      QStringLiteral("calibration interval"),
                                      QStringLiteral("MONTHS"));
    parser.addOptions({tag, csv, database, interval});
    QString error;
    if (!Parse(parser, arguments, error))
        return Error(error);
    for (const auto* single : {&tag, &database, &interval})
        if (parser.values(*single).size() > 1)
            return Error(
                QStringLiteral("--%1 given more than once").arg(single->names().constFirst()));
    ParsedCommand command;
    command.kind = ParsedCommand::Kind::History;
    HistoryArguments& history = command.history;
    if (parser.isSet(tag)) {
        history.tag = parser.value(tag);
        // Empty already means every sensor, so an explicit empty tag, say from an unset shell
        // variable, must not pass: it would list everything instead of one sensor.
        if (history.tag.isEmpty())
            return Error(QStringLiteral("--tag needs a tag"));
    }
    if (parser.isSet(database)) {
        history.database = parser.value(database);
        // As with the tag, an empty name would otherwise select the default history without a
        // word.
        if (history.database.isEmpty())
            return Error(QStringLiteral("--database needs a file name"));
    }
    // This --interval counts months, while the option of the same name in log counts milliseconds.
    if (parser.isSet(interval)) {
        const auto months = WholeNumber(parser.value(interval), 1, 120);
        if (!months)
            return Error(QStringLiteral("--interval takes 1 to 120 (months), not %1")
                             .arg(parser.value(interval)));
        history.intervalMonths = *months;
    }
    history.csv = parser.isSet(csv);
    return command;
}

// Optimal string alignment distance: a letter left out, added, changed or two swapped each
// count one, so "lgo", "fnd" and "hepl" are each one away from a command.
qsizetype TypingDistance(const QString& a, const QString& b) {
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    // d[i][j] is the distance between the first i letters of a and the first j letters of b. The
    // extra row and column stand for the empty prefixes.
    std::vector<std::vector<qsizetype>> d(static_cast<size_t>(n + 1),
                                          std::vector<qsizetype>(static_cast<size_t>(m + 1)));
    auto at = [&d](qsizetype i, qsizetype j) -> qsizetype& {
        return d[static_cast<size_t>(i)][static_cast<size_t>(j)];
    };
    // Against an empty prefix each letter costs one, which fills the edges the recurrence starts
    // from.
    for (qsizetype i = 0; i <= n; ++i)
        at(i, 0) = i;
    for (qsizetype j = 0; j <= m; ++j)
        at(0, j) = j;
    for (qsizetype i = 1; i <= n; ++i) {
        for (qsizetype j = 1; j <= m; ++j) {
            const qsizetype change = a.at(i - 1) == b.at(j - 1) ? 0 : 1;
            // The three ways to get here: drop a letter of a, add a letter of b, or go diagonally,
            // which is free when the letters match.
            at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + change});
            // A swap of neighbours goes two steps back on the diagonal. For "lgo" and "log", at(3,
            // 3) becomes at(1, 1) + 1 = 1, where the three moves above give 2.
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
        }
    }
    return at(n, m);
}

// The command a mistyped word most likely meant: the same letters in another case, or one
// slip away. Empty when none is that close.
QString ClosestCommand(const QString& word) {
    // Only the typed word needs lowering, as the names in kCommands are lower-case already: "LOG"
    // then has distance 0.
    const QString lower = word.toLower();
    for (std::string_view command : kCommands) {
        const QString name = QString::fromLatin1(command.data(), qsizetype(command.size()));
        // No two commands are near enough to share a word one slip from both, so returning the
        // first match does not depend on the list's order. A new, similar command could change
        // that.
        if (TypingDistance(lower, name) <= 1)
            return name;
    }
    return {};
}

// Qt's own options for a window (QGuiApplication, QApplication and the X11 plugin), with one
// dash or two. Started with only these, the program is the window, as with no argument.
bool IsWindowFlag(std::string_view name) {
    for (std::string_view flag :
         {"reverse", "widgetcount", "testability", "nograb", "dograb", "sync"})
        if (name == flag)
            return true;
    // These carry their value in the same argument, so only the start is compared: "style=fusion"
    // matches "style=". substr clamps to the name's length, so a shorter name just compares
    // unequal.
    for (std::string_view withValue : {"style=", "stylesheet=", "qmljsdebugger="})
        if (name.substr(0, withValue.size()) == withValue)
            return true;
    return false;
}

// These take their value from the next argument, which WantsCommandLine then skips. "style" is
// listed here and "style=" above, so both -style fusion and -style=fusion count as window options.
bool IsWindowOptionWithValue(std::string_view name) {
    for (std::string_view option :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
          "qwindowicon", "qwindowtitle", "session", "style", "stylesheet", "display", "geometry",
          "title", "icon", "name", "visual"})
        if (name == option)
            return true;
    return false;
}

} // namespace

ParsedCommand ParseCommandLine(const QStringList& arguments) {
    // value(1) gives an empty string when there is no such argument. The subcommand has to come
    // first: "--port COM3 find" is answered with an unknown command, --port.
    const QString subcommand = arguments.value(1);
    if (subcommand == QLatin1String("find"))
        return ParseFind(arguments);
    if (subcommand == QLatin1String("log"))
        return ParseLog(arguments);
    if (subcommand == QLatin1String("history"))
        return ParseHistory(arguments);
    // Help is recognised only in first place. "find --help" goes to ParseFind, whose parser has no
    // such option and reports an error.
    if (subcommand == QLatin1String("help") || subcommand == QLatin1String("--help") ||
        subcommand == QLatin1String("-h")) {
        ParsedCommand command;
        command.kind = ParsedCommand::Kind::Help;
        return command;
    }
    if (subcommand.isEmpty())
        return Error(QStringLiteral("no command given"));
    // The guess only goes into the message; a mistyped command is never run.
    const QString closest = ClosestCommand(subcommand);
    if (!closest.isEmpty())
        return Error(
            QStringLiteral("unknown command: %1 (did you mean %2?)").arg(subcommand, closest));
    return Error(QStringLiteral("unknown command: %1").arg(subcommand));
}

bool WantsCommandLine(int argc, char* argv[]) {
    // Anything but Qt's own window options is for the command line, which answers a word it
    // does not know with exit status 2: a script must never block on a window, nor a machine
    // without a display abort in Qt.
    for (int i = 1; i < argc; ++i) {
        std::string_view word(argv[i]);
        // A plain word such as "find", an empty argument and a lone "-" all count as something
        // other than a window option.
        if (word.size() < 2 || word.front() != '-')
            return true;
        // Reduces both dash forms to the bare name, so "--style" and "-style" are looked up alike.
        word.remove_prefix(word.substr(0, 2) == "--" ? 2 : 1);
        // Without the skip, "fusion" in "-style fusion" would be seen as a plain word and select
        // the command line. A value missing at the end merely ends the loop.
        if (IsWindowOptionWithValue(word))
            ++i; // its value, whatever it looks like
        else if (!IsWindowFlag(word))
            return true;
    }
    return false;
}

// The %1 near the end is the only placeholder, filled from RatesText so that usage and the --baud
// error name the same rates. The other limits and defaults are typed into the text by hand and
// must be changed together with the parsers and argument structs.
QString UsageText() {
    return QString::fromLatin1(
               "Usage:\n"
               "  kv4627s-assistant find [--port COMn|PATH]... [--baud RATE]... [--sweep]\n"
               "                         [--extra-wait MS]\n"
               "      Finds KV4627S sensors: the address query at each rate, then a sweep of\n"
               "      addresses 1 to 247 where no rate answers cleanly, or at a rate where\n"
               "      several sensors answered. Prints one line per sensor, PORT RATE ADDRESS\n"
               "      HOW; HOW is query or sweep, or query-exception-N / sweep-exception-N for a\n"
               "      device that answered only with exception N. Without --port, every port of\n"
               "      the COMn map that exists. Exit status 0 when a sensor was found, 1 when\n"
               "      none.\n"
               "  kv4627s-assistant log --port P --baud RATE --address N [--interval MS]\n"
               "                        [--duration S] --out FILE.csv [--overwrite] [--extra-wait "
               "MS]\n"
               "      Reads temperature, humidity and both offsets every MS milliseconds (default\n"
               "      1000, at least 100) for S seconds (default: until stopped) into a CSV file;\n"
               "      --out - writes to standard output. An existing file is kept unless\n"
               "      --overwrite is given. S is at most 315360000 (ten years). Exit status 0 "
               "when\n"
               "      at least one reading succeeded; 1 when the log could not start, the port\n"
               "      vanished or a row could not be written; 3 when no reading succeeded during\n"
               "      the whole log.\n"
               "  kv4627s-assistant history [--tag T] [--csv] [--database FILE]\n"
               "                            [--interval MONTHS]\n"
               "      Lists the calibrations in the history by sensor tag, overdue sensors\n"
               "      first: as found, as left, verdict, drift per year, next due date after\n"
               "      the calibration interval (default 12 months, 1 to 120). --csv prints\n"
               "      CSV, one row per run and quantity. --database reads another history\n"
               "      file than the assistant's own. Exit status 0, also for an empty\n"
               "      history; 1 when the history cannot be read.\n"
               "RATE is %1. --extra-wait lengthens every reply timeout,\n"
               "for gateways and radio links. Exit status 2 on a usage error.\n"
               "Without a command, or with only Qt's window options (-style fusion, -reverse,\n"
               "...), the assistant's window opens.\n")
        .arg(RatesText());
}
