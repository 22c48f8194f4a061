#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

// What one gateway box reads and where it sends it, as its JSON file gives it (every field is
// described in the README and in the example file that ships with the package).

struct SensorConfig {
    std::uint8_t address = 1;
    QString tag; // unique on the gateway; the readings' topic level and Home Assistant's id
};

struct LineConfig {
    QString port;
    int baud = 9600;
    std::chrono::milliseconds interval{1000};
    int offlinePace = 10; // an offline sensor is asked every n-th round
    QList<SensorConfig> sensors;
};

struct TlsConfig {
    QString caFile;   // empty: plain TCP
    QString certFile; // client certificate, with keyFile
    QString keyFile;
    bool verifyHostname = true;
};

struct BrokerConfig {
    QString host = QStringLiteral("localhost");
    int port = 1883;
    QString clientId;
    QString username;
    QString password;
    std::optional<TlsConfig> tls;
    int keepaliveSeconds = 30;
};

struct QueueConfig {
    QString path = QStringLiteral("/var/lib/kv4627s-gateway/queue.sqlite");
    qint64 maxReadings = 1'000'000;
};

struct GatewayConfig {
    BrokerConfig broker;
    QString topicPrefix = QStringLiteral("kv4627s");
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");
    QueueConfig queue;
    QList<LineConfig> lines;

    // Secrets that must not be readable by every user of the box.
    bool holdsCredentials() const;
    int sensorCount() const;
};

inline constexpr qint64 kMaxQueueLimit = 100'000'000;

struct ConfigResult {
    std::optional<GatewayConfig> config;
    QString error; // where and what: "lines[1] (/dev/ttyUSB1): sensors[3].address: ..."
};

// Reads the file's text. Relative paths in it (queue, certificates) are taken from baseDir.
ConfigResult ParseGatewayConfig(const QByteArray& json, const QString& baseDir = {});
