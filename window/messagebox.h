#pragma once

#include "window/frmmain.h"

class QWidget;

// The tool's message box: modal, the text, one OK button. A notice carries no icon and the
// application's title; a failed open carries the warning icon and the title "出错提示".
// Returns once the operator has pressed OK.
void ShowMessageBox(QWidget* parent, const QString& text, MessageKind kind);

// The caption of a box of the given kind, as ShowMessageBox sets it.
QString MessageBoxTitle(MessageKind kind);
