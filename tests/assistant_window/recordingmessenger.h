#pragma once

#include "assistantwindow/messenger.h"

#include <QStringList>

// Keeps what the window says instead of showing boxes; answers questions and file dialogs
// from what the test has lined up (yes, and no file, when nothing is).
class RecordingMessenger : public Messenger {
public:
    QStringList informed;
    QStringList warned;
    QStringList asked;
    QList<bool> answers;
    QStringList files;

    void inform(QWidget*, const QString& text) override { informed << text; }
    void warn(QWidget*, const QString& text) override { warned << text; }
    bool ask(QWidget*, const QString& text) override {
        asked << text;
        return answers.isEmpty() ? true : answers.takeFirst();
    }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return files.isEmpty() ? QString() : files.takeFirst();
    }
};
