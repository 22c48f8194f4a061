/*
 * Chooses between window and command line from the raw argv, before this function creates a Qt
 * application object, then runs the parsed subcommand and returns its exit status.
 */
#include "assistant/commandline.h"
#include "assistant/console.h"
#include "assistant/findcommand.h"
#include "assistant/historycommand.h"
#include "assistant/logcommand.h"
#include "assistant/nowindow.h"
#include "assistant/parentconsole.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    if (!WantsCommandLine(argc, argv))
        return RunWithoutCommand(argc, argv);

    UseParentConsole();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv4627s-assistant"));
    // The window's names: history finds the file the window records into.
    QCoreApplication::setOrganizationName(QStringLiteral("kv4627s"));
    // QCoreApplication::arguments() needs the application object built above.
    const ParsedCommand command = ParseCommandLine(QCoreApplication::arguments());
    switch (command.kind) {
    case ParsedCommand::Kind::Find:
        return RunFind(command.find);
    case ParsedCommand::Kind::Log:
        return RunLog(command.log);
    case ParsedCommand::Kind::History:
        return RunHistory(command.history);
    case ParsedCommand::Kind::Help:
        PrintOut(UsageText());
        return ExitStatus::kOk;
    case ParsedCommand::Kind::Error:
        break;
    }
    // Only Kind::Error gets here. Message and usage both go to standard error, so standard output
    // stays empty for a script that reads it.
    PrintError(QStringLiteral("kv4627s-assistant: %1").arg(command.error));
    PrintError(UsageText());
    return ExitStatus::kUsage;
}
