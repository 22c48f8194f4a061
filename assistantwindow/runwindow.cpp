#include "assistantwindow/runwindow.h"

#include "assistantwindow/assistantlanguage.h"
#include "assistantwindow/assistantwindow.h"

#include <QApplication>

int RunAssistantWindow() {
    InstallAssistantTranslations();
    AssistantWindow window;
    window.loadSettings();
    window.show();
    return QApplication::exec();
}
