// The command line of kv4627s-assistant: what each argument list asks for, and the usage
// errors, each with its own message.

#include "assistant/commandline.h"

#include <QTest>
#include <vector>

namespace {

// Checks the parser inside the test program, with no child process, port or window. Args() turns a
// row's text into an argument list with the program name first, ParseCommandLine() parses it, and
// Summary() flattens the result into one line to compare with the row. The second test asks
// WantsCommandLine(), which works on a plain argc and argv, whether the same kind of list belongs
// to the window or to the command line. Args() splits at spaces, so no row can hold an empty
// argument or one with a space in it.
QStringList Args(const char* text) {
    QStringList args{QStringLiteral("kv4627s-assistant")};
    for (const QString& word :
         QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        args << word;
    return args;
}

// The parsed command as one line, so that a table row can say all of it.
QString Summary(const ParsedCommand& c) {
    // A new kind needs a case here: without one it falls through to the empty string at the end,
    // which matches none of the rows.
    switch (c.kind) {
    case ParsedCommand::Kind::Find: {
        QStringList rates;
        for (int rate : c.find.rates)
            rates << QString::number(rate);
        // A list that was not given prints as nothing after its equals sign, and sweepOnly as 0 or
        // 1. Ports and rates are filled in by one call, so text in a port name is not searched for
        // markers when the rates go in.
        return QStringLiteral("find ports=%1 rates=%2 sweep=%3 extra=%4")
            .arg(c.find.ports.join(QLatin1Char('|')), rates.join(QLatin1Char('|')))
            .arg(c.find.sweepOnly)
            .arg(c.find.extraWait.count());
    }
    case ParsedCommand::Kind::Log:
        // Each arg() fills the lowest marker left, so the calls must stay in the order of the
        // text. A dash for the duration means none was given, which no number could say.
        return QStringLiteral("log port=%1 baud=%2 address=%3 interval=%4 duration=%5 out=%6 "
                              "overwrite=%7")
            .arg(c.log.port)
            .arg(c.log.baud)
            .arg(c.log.address)
            .arg(c.log.interval.count())
            .arg(c.log.duration ? QString::number(c.log.duration->count()) : QStringLiteral("-"))
            .arg(c.log.out)
            .arg(c.log.overwrite);
    case ParsedCommand::Kind::History:
        return QStringLiteral("history tag=%1 csv=%2 database=%3 interval=%4")
            .arg(c.history.tag)
            .arg(c.history.csv)
            .arg(c.history.database)
            .arg(c.history.intervalMonths);
    case ParsedCommand::Kind::Help:
        return QStringLiteral("help");
    case ParsedCommand::Kind::Error:
        // The prefix keeps errors apart from the other summaries, and the message follows in full,
        // so the rows pin its exact wording.
        return QStringLiteral("error: ") + c.error;
    }
    return {};
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void windowOrCommandLine_data();
    void windowOrCommandLine();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("summary");

    // Keeps each row to three plain strings. The two values must go in with the arguments first,
    // in the order of the columns above.
    auto row = [](const char* name, const char* args, const char* summary) {
        QTest::newRow(name) << Args(args) << QString::fromLatin1(summary);
    };
    // The parser leaves ports and rates empty when none are given and does not fill in the four
    // rates itself.
    row("find alone: every mapped port, every rate", "find", "find ports= rates= sweep=0 extra=0");
    row("find on two ports", "find --port COM1 --port /dev/ttyUSB0",
        "find ports=COM1|/dev/ttyUSB0 rates= sweep=0 extra=0");
    // The rates keep the order in which they were first given and are not sorted: 4800, 2400, 4800
    // becomes 4800, 2400.
    row("find at chosen rates, a repeat dropped", "find --baud 4800 --baud 2400 --baud 4800",
        "find ports= rates=4800|2400 sweep=0 extra=0");
    row("find --sweep with extra wait", "find --sweep --extra-wait 250",
        "find ports= rates= sweep=1 extra=250");
    row("find at 1200: no such rate", "find --baud 1200",
        "error: --baud takes 2400, 4800, 9600 or 19200, not 1200");
    row("find with an unknown option", "find --fast", "error: Unknown option 'fast'.");
    row("find with a stray word", "find COM1", "error: unexpected argument: COM1");
    row("extra wait that is no number", "find --extra-wait soon",
        "error: --extra-wait takes 0 to 60000 (ms)");

    row("log with defaults", "log --port COM1 --baud 4800 --address 7 --out a.csv",
        "log port=COM1 baud=4800 address=7 interval=1000 duration=- out=a.csv overwrite=0");
    // Address 247 and interval 100 are the last values allowed. The seconds are turned into
    // milliseconds, 1.5 into 1500, and the lone dash is taken as the value of --out and not as an
    // option.
    row("log with everything",
        "log --port /dev/pts/3 --baud 9600 --address 247 --interval 100 "
        "--duration 1.5 --out - --overwrite",
        "log port=/dev/pts/3 baud=9600 address=247 interval=100 duration=1500 out=- overwrite=1");
    row("log without --out", "log --port COM1 --baud 4800 --address 7", "error: log needs --out");
    row("log without --port", "log --baud 4800 --address 7 --out a.csv", "error: log needs --port");
    // One below the limit; the row above shows that 100 is accepted.
    row("interval 99 ms", "log --port COM1 --baud 4800 --address 7 --interval 99 --out a.csv",
        "error: --interval takes 100 ms or more, not 99");
    row("address 0", "log --port COM1 --baud 4800 --address 0 --out a.csv",
        "error: --address takes 1 to 247, not 0");
    row("address 248, the first above the sensors' own",
        "log --port COM1 --baud 4800 --address 248 --out a.csv",
        "error: --address takes 1 to 247, not 248");
    row("address 250 is no sensor's own", "log --port COM1 --baud 4800 --address 250 --out a.csv",
        "error: --address takes 1 to 247, not 250");
    row("duration 0", "log --port COM1 --baud 4800 --address 7 --duration 0 --out a.csv",
        "error: --duration takes 0.001 to 315360000 seconds (ten years), not 0");
    // 0.0004 s is 0.4 ms, more than zero but nothing once cut to whole milliseconds. It is refused
    // like 0.
    row("duration below a millisecond",
        "log --port COM1 --baud 4800 --address 7 --duration 0.0004 --out a.csv",
        "error: --duration takes 0.001 to 315360000 seconds (ten years), not 0.0004");
    // The decimal sign is a point. A comma is refused, not read as 1 or as 15.
    row("duration with a comma", "log --port COM1 --baud 4800 --address 7 --duration 1,5 --out a",
        "error: --duration takes 0.001 to 315360000 seconds (ten years), not 1,5");
    // 4294967396 ms needs more than 32 bits; cut to 32 it would be 100 ms and the log would end
    // almost at once.
    row("duration 2^32 ms and 100 is kept whole",
        "log --port COM1 --baud 4800 --address 7 --duration 4294967.396 --out a",
        "log port=COM1 baud=4800 address=7 interval=1000 duration=4294967396 out=a overwrite=0");
    // Ten years of 365 days: 3650 times 86400 s is 315360000 s. The limit itself is allowed, and
    // the next row, one second more, is not.
    row("duration of ten years, the longest",
        "log --port COM1 --baud 4800 --address 7 --duration 315360000 --out a",
        "log port=COM1 baud=4800 address=7 interval=1000 duration=315360000000 out=a overwrite=0");
    row("duration a second past ten years",
        "log --port COM1 --baud 4800 --address 7 --duration 315360001 --out a",
        "error: --duration takes 0.001 to 315360000 seconds (ten years), not 315360001");
    // Qt's number parsing accepts inf and nan as values of a double, so they need refusing by
    // range. nan is the awkward one: it compares false with both limits, so a test for too small
    // or too large alone lets it through.
    row("duration inf", "log --port COM1 --baud 4800 --address 7 --duration inf --out a",
        "error: --duration takes 0.001 to 315360000 seconds (ten years), not inf");
    row("duration nan", "log --port COM1 --baud 4800 --address 7 --duration nan --out a",
        "error: --duration takes 0.001 to 315360000 seconds (ten years), not nan");
    // find takes several ports, but a log reads one, so a second --port is an error and does not
    // replace the first.
    row("two ports for one log", "log --port COM1 --port COM2 --baud 4800 --address 7 --out a",
        "error: --port given more than once");

    row("history alone: every tag, a table, the own file, 12 months", "history",
        "history tag= csv=0 database= interval=12");
    row("history with everything", "history --tag T-07 --csv --database h.sqlite --interval 6",
        "history tag=T-07 csv=1 database=h.sqlite interval=6");
    row("history interval 0", "history --interval 0",
        "error: --interval takes 1 to 120 (months), not 0");
    row("history interval of eleven years", "history --interval 121",
        "error: --interval takes 1 to 120 (months), not 121");
    // The whole value must be a number; the 30 in front is not taken by itself.
    row("history interval in days", "history --interval 30d",
        "error: --interval takes 1 to 120 (months), not 30d");
    row("history with two tags", "history --tag A --tag B", "error: --tag given more than once");
    row("history without the tag's value", "history --tag", "error: Missing value after '--tag'.");
    row("history with a stray word", "history T-07", "error: unexpected argument: T-07");
    row("history with a letter left out", "histry",
        "error: unknown command: histry (did you mean history?)");

    row("help", "--help", "help");
    row("no such command", "calibrate", "error: unknown command: calibrate");
    // The command is judged before its options, so --port COM1 draws no complaint of its own.
    row("log with two letters swapped", "lgo --port COM1",
        "error: unknown command: lgo (did you mean log?)");
    row("Log with a capital", "Log", "error: unknown command: Log (did you mean log?)");
    row("find with a letter left out", "fnd", "error: unknown command: fnd (did you mean find?)");
    row("help with a letter too many", "helps",
        "error: unknown command: helps (did you mean help?)");
    // The first word is taken as the command whatever it looks like, and the message names that
    // word alone.
    row("an option where the command goes", "--port COM1", "error: unknown command: --port");
}

// One comparison covers every field that Summary() prints, so an option that wrongly changes
// another field of its command shows up too.
void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, summary);
    QCOMPARE(Summary(ParseCommandLine(arguments)), summary);
}

void TestCommandLine::windowOrCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("commandLine");

    auto row = [](const char* name, const char* args, bool commandLine) {
        QTest::newRow(name) << Args(args) << commandLine;
    };
    // The empty text leaves the program name alone in the list, as when the program is started
    // from a desktop.
    row("no argument: the window", "", false);
    row("-platform offscreen", "-platform offscreen", false);
    row("-style fusion -reverse", "-style fusion -reverse", false);
    row("--style=fusion", "--style=fusion", false);
    // The value is missing, yet the option is still one for the window and goes there.
    row("-platform alone", "-platform", false);
    // The word after -qwindowtitle is its value and must be skipped; taken by itself it would
    // start a log.
    row("a value that looks like a command", "-qwindowtitle log", false);
    row("find", "find", true);
    row("log", "log --port COM1", true);
    row("help", "help", true);
    row("-h", "-h", true);
    row("--help", "--help", true);
    // Anything else goes to the command line, which refuses it with exit status 2 rather
    // than open a window a script would wait on.
    row("lgo", "lgo", true);
    row("Log", "Log", true);
    row("fnd", "fnd", true);
    row("--version", "--version", true);
    // -reverse takes no value, so the word after it stands alone. Looking at the first argument
    // only, or skipping a word after every option, would miss it.
    row("a word after a window option", "-reverse lgo", true);
    row("a lone dash", "-", true);
}

void TestCommandLine::windowOrCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, commandLine);
    // Owns the bytes that argv points into, so it must outlive argv and stay unchanged once the
    // pointers are taken.
    std::vector<QByteArray> words;
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // By reference: data() on a copy would give a pointer that dangles as soon as the loop moves
    // on.
    for (QByteArray& word : words)
        argv.push_back(word.data());
    // Ends the array as main() receives it, with a null pointer that the count, taken from words,
    // leaves out.
    argv.push_back(nullptr);
    QCOMPARE(WantsCommandLine(static_cast<int>(words.size()), argv.data()), commandLine);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
