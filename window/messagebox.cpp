#include "window/messagebox.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QWidget>

using namespace Qt::StringLiterals;

QString MessageBoxTitle(QWidget* parent, MessageKind kind) {
    if (kind == MessageKind::OpenFailed)
        return u"出错提示"_s;
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty() && parent)
        title = parent->window()->windowTitle();
    return title;
}

void ShowMessageBox(QWidget* parent, const QString& text, MessageKind kind) {
    QMessageBox box(parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setIcon(kind == MessageKind::OpenFailed ? QMessageBox::Warning : QMessageBox::NoIcon);
    box.setWindowTitle(MessageBoxTitle(parent, kind));
    box.setText(text);
    box.setTextFormat(Qt::PlainText);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}
