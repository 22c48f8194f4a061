/*
 * Prepares translations, palette and history driver, then shows the window with its settings
 * loaded and returns the event loop's exit code.
 */
#include "assistantwindow/runwindow.h"

#include "assistantwindow/assistantlanguage.h"
#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/desktopstyle.h"
#include "records/historydatabase.h"

#include <QApplication>

int RunAssistantWindow() {
    // Comes before the window, whose texts are looked up when they are set.
    InstallAssistantTranslations();
    FollowDesktopPalette();
    HistoryDatabase::loadDriver();
    AssistantWindow window;
    window.loadSettings();
    window.show();
    return QApplication::exec();
}
