/*
 * Builds the message box afresh for each call and blocks in a nested event loop until it closes.
 */
#include "window/messagebox.h"

#include "window/applicationidentity.h"

#include <QMessageBox>
#include <QWidget>

using namespace Qt::StringLiterals;

QString MessageBoxTitle(MessageKind kind) {
    return kind == MessageKind::OpenFailed ? u"出错提示"_s : ApplicationTitle();
}

void ShowMessageBox(QWidget* parent, const QString& text, MessageKind kind) {
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(kind == MessageKind::OpenFailed ? QMessageBox::Warning : QMessageBox::NoIcon);
    box.setWindowTitle(MessageBoxTitle(kind));
    box.setText(text);
    // Without this Qt guesses the format, and a text that looks like HTML would be rendered as
    // markup.
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}
