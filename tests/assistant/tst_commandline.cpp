// The command line of kv4627s-assistant: what each argument list asks for, and the usage
// errors, each with its own message.

#include "assistant/commandline.h"

#include <QTest>

namespace {

QStringList Args(const char* text) {
    QStringList args{QStringLiteral("kv4627s-assistant")};
    for (const QString& word :
         QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        args << word;
    return args;
}

// The parsed command as one line, so that a table row can say all of it.
QString Summary(const ParsedCommand& c) {
    switch (c.kind) {
    case ParsedCommand::Kind::Find: {
        QStringList rates;
        for (int rate : c.find.rates)
            rates << QString::number(rate);
        return QStringLiteral("find ports=%1 rates=%2 sweep=%3 extra=%4")
            .arg(c.find.ports.join(QLatin1Char('|')), rates.join(QLatin1Char('|')))
            .arg(c.find.sweepOnly)
            .arg(c.find.extraWait.count());
    }
    case ParsedCommand::Kind::Log:
        return QStringLiteral("log port=%1 baud=%2 address=%3 interval=%4 duration=%5 out=%6 "
                              "overwrite=%7")
            .arg(c.log.port)
            .arg(c.log.baud)
            .arg(c.log.address)
            .arg(c.log.interval.count())
            .arg(c.log.duration ? QString::number(c.log.duration->count()) : QStringLiteral("-"))
            .arg(c.log.out)
            .arg(c.log.overwrite);
    case ParsedCommand::Kind::Help:
        return QStringLiteral("help");
    case ParsedCommand::Kind::Error:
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
    void windowWithoutCommand();
};

void TestCommandLine::parse_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("summary");

    auto row = [](const char* name, const char* args, const char* summary) {
        QTest::newRow(name) << Args(args) << QString::fromLatin1(summary);
    };
    row("find alone: every mapped port, every rate", "find", "find ports= rates= sweep=0 extra=0");
    row("find on two ports", "find --port COM1 --port /dev/ttyUSB0",
        "find ports=COM1|/dev/ttyUSB0 rates= sweep=0 extra=0");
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
    row("log with everything",
        "log --port /dev/pts/3 --baud 9600 --address 247 --interval 100 "
        "--duration 1.5 --out - --overwrite",
        "log port=/dev/pts/3 baud=9600 address=247 interval=100 duration=1500 out=- overwrite=1");
    row("log without --out", "log --port COM1 --baud 4800 --address 7", "error: log needs --out");
    row("log without --port", "log --baud 4800 --address 7 --out a.csv", "error: log needs --port");
    row("interval 99 ms", "log --port COM1 --baud 4800 --address 7 --interval 99 --out a.csv",
        "error: --interval takes 100 ms or more, not 99");
    row("address 0", "log --port COM1 --baud 4800 --address 0 --out a.csv",
        "error: --address takes 1 to 247, not 0");
    row("address 250 is no sensor's own", "log --port COM1 --baud 4800 --address 250 --out a.csv",
        "error: --address takes 1 to 247, not 250");
    row("duration 0", "log --port COM1 --baud 4800 --address 7 --duration 0 --out a.csv",
        "error: --duration takes a number of seconds above 0, not 0");
    row("duration with a comma", "log --port COM1 --baud 4800 --address 7 --duration 1,5 --out a",
        "error: --duration takes a number of seconds above 0, not 1,5");
    row("two ports for one log", "log --port COM1 --port COM2 --baud 4800 --address 7 --out a",
        "error: --port given more than once");

    row("help", "--help", "help");
    row("no such command", "calibrate", "error: unknown command: calibrate");
}

void TestCommandLine::parse() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, summary);
    QCOMPARE(Summary(ParseCommandLine(arguments)), summary);
}

void TestCommandLine::windowWithoutCommand() {
    char program[] = "kv4627s-assistant";
    char find[] = "find";
    char log[] = "log";
    char platform[] = "-platform";
    char* none[] = {program, nullptr};
    char* withFind[] = {program, find, nullptr};
    char* withLog[] = {program, log, nullptr};
    char* withQtOption[] = {program, platform, nullptr};
    QVERIFY(!WantsCommandLine(1, none));
    QVERIFY(WantsCommandLine(2, withFind));
    QVERIFY(WantsCommandLine(2, withLog));
    QVERIFY(!WantsCommandLine(2, withQtOption)); // the window's own arguments
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
