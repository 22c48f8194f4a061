#pragma once

// kv4627s-sim as a child process on a pseudo-terminal of its own: the pty's path from its first
// line on stdout, commands on stdin, its rx/tx log from stderr. For the simulator's own tests,
// the tool's end-to-end and fault tests and the assistant's.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <utility>

class SimSensor {
public:
    explicit SimSensor(QString program) : m_program(std::move(program)) {}
    ~SimSensor() { stop(); }

    // True once the simulator has printed the path of its port.
    bool start(const QStringList& arguments = {QStringLiteral("--steady")}) {
        m_process.setProgram(m_program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        m_port = readLine(10000);
        return m_port.startsWith(QLatin1Char('/'));
    }

    QString port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QProcess& process() { return m_process; }

    // One command on stdin, answered by its "ok ..." or "error ..." line.
    QString command(const QString& line) {
        m_process.write(line.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
        return readLine(10000);
    }

    // Registers 0..4 of the sensor at this address as its status command prints them ("ok
    // status address 7 registers 2500 6000 0 0 9600 fault none"), the first four signed.
    QList<int> registers(int address) {
        const QStringList words = command(QStringLiteral("status at %1").arg(address))
                                      .split(QLatin1Char(' '));
        const qsizetype at = words.indexOf(QStringLiteral("registers"));
        QList<int> values;
        for (qsizetype i = at + 1; at > 0 && i < at + 6 && i < words.size(); ++i) {
            const int v = words.at(i).toInt();
            values << (i < at + 5 && v > 32767 ? v - 65536 : v);
        }
        return values;
    }

    // The simulator's log so far ("rx ...", "tx ..." and "-- ..." lines).
    QString log() {
        m_log += QString::fromUtf8(m_process.readAllStandardError());
        return m_log;
    }
    QStringList logLines() { return log().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

    // The bursts the simulator received so far, "rx FA 03 ...", and those it sent, "tx ...".
    QStringList rxLines() { return linesStartingWith(QStringLiteral("rx ")); }
    QStringList txLines() { return linesStartingWith(QStringLiteral("tx ")); }

    void stop() {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QStringList linesStartingWith(const QString& prefix) {
        QStringList out;
        for (const QString& line : logLines()) {
            if (line.startsWith(prefix))
                out << line;
        }
        return out;
    }

    QString readLine(int timeoutMs) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_process.canReadLine() && !deadline.hasExpired())
            m_process.waitForReadyRead(
                static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QString m_program;
    QProcess m_process;
    QString m_port;
    QString m_log;
};
