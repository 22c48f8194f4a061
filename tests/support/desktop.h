#pragma once

// The desktop around a window under test on an X server: a dark theme to build it under, and
// the caption the window manager shows for it.

#include <QColor>
#include <QPalette>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QWidget>

// A desktop in a dark theme: light texts on dark windows, dark text boxes and lists.
inline QPalette DarkDesktopPalette() {
    QPalette dark(QColor(0x3C, 0x3C, 0x3C), QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::AlternateBase, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(QPalette::Text, QColor(0xDD, 0xDD, 0xDD));
    dark.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
    dark.setColor(QPalette::ButtonText, QColor(0xDD, 0xDD, 0xDD));
    return dark;
}

// The caption the window manager shows for a top-level window: its _NET_WM_NAME, read with
// xprop (Debian package x11-utils).
inline QString WindowManagerCaption(const QWidget* window) {
    using namespace Qt::StringLiterals;
    QProcess xprop;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s); // the caption as UTF-8, not escaped
    xprop.setProcessEnvironment(env);
    xprop.start(u"xprop"_s, {u"-id"_s, QString::number(window->winId()), u"_NET_WM_NAME"_s});
    if (!xprop.waitForFinished(30000) || xprop.exitCode() != 0)
        return u"(xprop failed: %1)"_s.arg(QString::fromUtf8(xprop.readAllStandardError()));
    // _NET_WM_NAME(UTF8_STRING) = "…"
    const QString answer = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype open = answer.indexOf(u" = \""_s);
    if (open < 0 || !answer.endsWith(u'"'))
        return u"(no caption: %1)"_s.arg(answer);
    QString caption = answer.mid(open + 4);
    caption.chop(1);
    return caption.replace(u"\\\""_s, u"\""_s).replace(u"\\\\"_s, u"\\"_s);
}
