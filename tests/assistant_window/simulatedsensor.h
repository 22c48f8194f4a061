#pragma once

// The simulated sensor as a child process on a pseudo-terminal: its path from the first
// stdout line, commands on stdin, its rx/tx log from stderr.

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <algorithm>

class SimulatedSensor {
public:
    ~SimulatedSensor() { stop(); }

    bool start(const QStringList& args) {
        m_process.setProgram(QStringLiteral(KV_SIM_PATH));
        m_process.setArguments(args);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        m_path = readLine(10000);
        return m_path.startsWith(QLatin1Char('/'));
    }

    QString path() const { return m_path; }

    // One command and its "ok ..." or "error ..." line.
    QString command(const QString& line) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
        return readLine(10000);
    }

    // Received bursts so far, "rx FA 03 ...".
    QStringList rxLines() {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        QStringList out;
        for (const QString& line : m_log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("rx ")))
                out << line;
        }
        return out;
    }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate(); // by its own PID
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString readLine(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
    QString m_path;
    QString m_log;
};
