#pragma once

#include <QPlainTextEdit>
#include <QStringList>
#include <QTimer>

// Every frame that went out or came in, with its time and port: "12:00:01.234 COM3 → 01 03 …".
// Keeps the last thousand lines. Lines come into view a moment after their frames, gathered.
class HexLog : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit HexLog(QWidget* parent = nullptr);

    void addSent(const QString& port, const QByteArray& bytes);
    void addReceived(const QString& port, const QByteArray& bytes);

private:
    void add(const QString& port, const QString& arrow, const QByteArray& bytes);
    void showGathered();

    QStringList m_gathered;
    QTimer m_gathering;
};
