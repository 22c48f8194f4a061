#pragma once

// The simulated sensor's commands ("vanish", "return", ...) from a Windows test under Wine:
// run-windows-endtoend.sh gives the sensor's command pipe and the file of its answers as
// Windows paths.

#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QThread>

#include <windows.h>

class SensorCommands {
public:
    bool available() const { return !m_commands.isEmpty() && !m_answers.isEmpty(); }

    // Sends the command; true once the sensor has acknowledged it. Waits without running the
    // event loop, so that the tool hears of a command's effect only afterwards.
    bool send(const QString& line) const {
        return ask(line).startsWith(QLatin1String("ok ") + line);
    }

    // Sends the command and returns the sensor's answer ("ok status address 3 registers ..."),
    // or an empty string when none came.
    QString ask(const QString& line) const {
        const qsizetype seen = answers().size();
        // Written as to a pipe, which QFile would try to seek or truncate.
        const HANDLE pipe =
            CreateFileW(reinterpret_cast<const wchar_t*>(m_commands.utf16()), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (pipe == INVALID_HANDLE_VALUE)
            return {};
        const QByteArray bytes = line.toUtf8() + '\n';
        DWORD written = 0;
        const bool sent = WriteFile(pipe, bytes.constData(), static_cast<DWORD>(bytes.size()),
                                    &written, nullptr) &&
                          written == static_cast<DWORD>(bytes.size());
        CloseHandle(pipe);
        if (!sent)
            return {};
        QDeadlineTimer deadline(30000);
        while (answers().size() <= seen && !deadline.hasExpired())
            QThread::msleep(20);
        const QStringList now = answers();
        return now.size() > seen ? now.at(seen) : QString();
    }

private:
    QStringList answers() const {
        QFile file(m_answers);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    const QString m_commands = qEnvironmentVariable("KV_SIM_COMMANDS");
    const QString m_answers = qEnvironmentVariable("KV_SIM_ANSWERS");
};
