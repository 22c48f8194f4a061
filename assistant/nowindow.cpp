#include "assistant/nowindow.h"

#include "assistantwindow/runwindow.h"

#include <QApplication>

int RunWithoutCommand(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kv4627s-assistant"));
    QApplication::setOrganizationName(QStringLiteral("kv4627s"));
    QGuiApplication::setDesktopFileName(QStringLiteral("kv4627s-assistant"));
    return RunAssistantWindow();
}
