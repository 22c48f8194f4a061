#pragma once

#include <QApplication>

// The names under which the desktop, the window manager and the message boxes know the
// tool; message boxes without a title of their own carry the display name.
inline void SetApplicationIdentity() {
    using namespace Qt::StringLiterals;
    QApplication::setApplicationName(u"kv4627s-tool"_s);
    QApplication::setApplicationVersion(u"14.11.13"_s);
    QApplication::setApplicationDisplayName(u"KV4627S 温湿度传感器工具软件V14.11.13"_s);
    QGuiApplication::setDesktopFileName(u"kv4627s-tool"_s);
}
