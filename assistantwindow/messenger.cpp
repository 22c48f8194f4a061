/*
 * Puts messages and questions to the technician in modal message boxes titled with
 * AssistantTitle(), and asks for a file to write with the standard save dialog.
 */
#include "assistantwindow/messenger.h"

#include "assistantwindow/assistanttitle.h"

#include <QFileDialog>
#include <QMessageBox>

void Messenger::inform(QWidget* parent, const QString& text) {
    QMessageBox::information(parent, AssistantTitle(), text);
}

void Messenger::warn(QWidget* parent, const QString& text) {
    QMessageBox::warning(parent, AssistantTitle(), text);
}

bool Messenger::ask(QWidget* parent, const QString& text) {
    // No is the default button and what Escape gives, so nothing but an explicit Yes returns true.
    return QMessageBox::question(parent, AssistantTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

QString Messenger::saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, suggested, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}
