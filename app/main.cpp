#include "serial/qtcommcontrol.h"
#include "window/mainwindow.h"

#include <QApplication>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"kv4627s-tool"_s);
    QApplication::setApplicationVersion(u"14.11.13"_s);
    QApplication::setApplicationDisplayName(u"KV4627S 温湿度传感器工具软件V14.11.13"_s);
    QGuiApplication::setDesktopFileName(u"kv4627s-tool"_s);

    QtCommControl port;
    MainWindow window(port);
    window.load();
    window.show();
    return QApplication::exec();
}
