#pragma once

#include <QApplication>
#include <QString>

// The tool's title: the main window's caption and the caption of every message box that has
// no title of its own.
inline QString ApplicationTitle() {
    using namespace Qt::StringLiterals;
    return u"KV4627S 温湿度传感器工具软件V14.11.13"_s;
}

// The names under which the desktop knows the tool. No display name: Qt would append it to
// every caption that does not already end with it, and the window manager would show
// "出错提示 — …" where the warning box's caption is "出错提示".
inline void SetApplicationIdentity() {
    using namespace Qt::StringLiterals;
    QApplication::setApplicationName(u"kv4627s-tool"_s);
    QApplication::setApplicationVersion(u"14.11.13"_s);
    QGuiApplication::setDesktopFileName(u"kv4627s-tool"_s);
}
