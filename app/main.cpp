/*
 * Starts the window program: the port is built before the window that refers to it, and so
 * outlives it.
 */
#include "desktoplanguage/desktoplanguage.h"
#include "serial/qtcommcontrol.h"
#include "window/applicationidentity.h"
#include "window/mainwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetApplicationIdentity();
    InstallQtTranslations();

    QtCommControl port;
    MainWindow window(port);
    window.load();
    window.show();
    return QApplication::exec();
}
