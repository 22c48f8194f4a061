#pragma once

// What the gateway's tests and bench run against, all real: a Mosquitto broker of their own on
// 127.0.0.1 (a free port, its own config, persistence in a scratch folder so a subscriber's
// session outlives a broker restart), a subscriber (mosquitto_sub, no code of ours), and the
// gateway program itself.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brokersite {

// A port nobody listens on just now, from the kernel.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

inline bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

inline void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

class Broker {
public:
    Broker(QString folder, int port) : m_folder(std::move(folder)), m_port(port) {}
    ~Broker() { stop(); }

    int port() const { return m_port; }
    // Lines for the listener (TLS files) and the login, instead of anonymous plain TCP.
    void setSecurity(QString lines) { m_security = std::move(lines); }

    bool start() {
        const QString config = QDir(m_folder).filePath(QStringLiteral("mosquitto.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // Run as root, the broker would change to its own user, who may not write here.
        const passwd* user = ::getpwuid(::getuid());
        file.write(QStringLiteral("listener %1 127.0.0.1\n").arg(m_port).toUtf8());
        file.write(m_security.isEmpty() ? QByteArray("allow_anonymous true\n")
                                        : m_security.toUtf8());
        file.write(QStringLiteral("persistence true\n"
                                  "persistence_location %1/\n"
                                  "max_queued_messages 0\n"
                                  "log_dest stderr\n"
                                  "user %2\n")
                       .arg(m_folder, QString::fromLocal8Bit(user ? user->pw_name : "root"))
                       .toUtf8());
        file.close();
        m_process.setProgram(QStringLiteral("mosquitto"));
        m_process.setArguments({QStringLiteral("-c"), config});
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return false;
        QDeadlineTimer deadline(20000);
        while (!Listening(m_port)) {
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return false;
            QThread::msleep(50);
        }
        return true;
    }

    void stop() { Stop(m_process); }
    QString log() { return QString::fromUtf8(m_process.readAll()); }

private:
    QString m_folder;
    int m_port;
    QString m_security;
    QProcess m_process;
};

// mosquitto_sub with a persistent QoS 1 session: it gets, in order, what was published while
// it was away, once the broker is back.
class Subscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
    };

    ~Subscriber() { stop(); }

    // extra: further options; one with "-h" names the host itself (TLS checks that name).
    bool start(int port, const QString& clientId, const QStringList& topics,
               const QStringList& extra = {}) {
        QStringList arguments = extra;
        if (!extra.contains(QStringLiteral("-h")))
            arguments << QStringLiteral("-h") << QStringLiteral("127.0.0.1");
        arguments << QStringLiteral("-p") << QString::number(port) << QStringLiteral("-q")
                  << QStringLiteral("1") << QStringLiteral("-c") << QStringLiteral("-i") << clientId
                  << QStringLiteral("-v");
        for (const QString& topic : topics)
            arguments << QStringLiteral("-t") << topic;
        m_process.start(QStringLiteral("mosquitto_sub"), arguments);
        return m_process.waitForStarted(10000);
    }

    void stop() { Stop(m_process); }

    // All messages so far, in arrival order.
    const QList<Message>& messages() {
        m_buffer += m_process.readAllStandardOutput();
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 1);
            const qsizetype space = line.indexOf(' ');
            if (space > 0)
                m_messages << Message{QString::fromUtf8(line.left(space)), line.mid(space + 1)};
            else
                m_messages << Message{QString::fromUtf8(line), {}};
        }
        return m_messages;
    }

    QList<QByteArray> payloads(const QString& topic) {
        QList<QByteArray> out;
        for (const Message& m : messages()) {
            if (m.topic == topic)
                out << m.payload;
        }
        return out;
    }

    QByteArray last(const QString& topic) {
        const QList<QByteArray> all = payloads(topic);
        return all.isEmpty() ? QByteArray() : all.last();
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QList<Message> m_messages;
};

inline QJsonObject Json(const QByteArray& payload) {
    return QJsonDocument::fromJson(payload).object();
}

} // namespace brokersite
