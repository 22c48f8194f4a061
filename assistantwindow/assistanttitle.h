#pragma once

#include <QCoreApplication>
#include <QString>

// The window's caption and the caption of its message boxes.
inline QString AssistantTitle() {
    return QCoreApplication::translate("AssistantWindow", "KV4627S 校准助手");
}
