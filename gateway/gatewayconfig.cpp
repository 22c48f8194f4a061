/*
 * Turns the text of a JSON configuration into either a complete GatewayConfig or one error text
 * that says where the fault is. ParseGatewayConfig decodes the JSON and gives the root object to
 * Parse, which goes down through the broker, the queue and the lines, wrapping each object in a
 * Fields that refuses unknown keys and checks types and ranges. The first fault throws a
 * ConfigError that unwinds the whole descent, so no half-filled configuration comes out. Rules
 * within one line are checked in ParseLine, rules across lines in Parse.
 */
#include "gateway/gatewayconfig.h"

#include "sensorlink/baudrates.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>

// A username alone, or TLS with only a CA file, does not count: neither is a secret.
bool GatewayConfig::holdsCredentials() const {
    return !broker.password.isEmpty() || (broker.tls && !broker.tls->keyFile.isEmpty());
}

int GatewayConfig::sensorCount() const {
    int n = 0;
    for (const LineConfig& line : lines)
        n += int(line.sensors.size());
    return n;
}

namespace {

// Thrown inside the parser only, caught at its top; the text already names the place.
struct ConfigError {
    QString text;
};

// Never returns, so the code after a check can use the value without an else branch. An empty
// place leaves out the colon as well.
[[noreturn]] void Fail(const QString& place, const QString& what) {
    throw ConfigError{place.isEmpty() ? what : place + QStringLiteral(": ") + what};
}

// "broker.port", but "lines[1] (/dev/ttyUSB1): sensors[3].address": a line is named by its
// port, and the colon sets the port apart from the field.
QString Join(const QString& place, const QString& key) {
    // The root object has an empty place, so its keys stand alone: "lines".
    if (place.isEmpty())
        return key;
    // A closing bracket marks a place that ends in a port name. One level further down the place
    // ends in "]", as in "lines[1] (/dev/ttyUSB1): sensors[3]", and "address" is joined with a dot
    // again.
    return place + (place.endsWith(QLatin1Char(')')) ? QStringLiteral(": ") : QStringLiteral(".")) +
           key;
}

// The wording completes messages such as "must be a text, not a number".
QString TypeName(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("true or false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    // QJsonObject::value gives Undefined for an absent key, which ends up as "nothing" below.
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// An object whose keys must all be known: a misspelt key would otherwise leave a default in
// place without a word.
class Fields {
public:
    // Throws from the constructor, so a Fields that exists holds known keys only. A key that is
    // absent passes here; the getters or the callers decide whether it may be.
    Fields(const QJsonObject& object, QString place, QStringList known)
        : m_object(object), m_place(std::move(place)) {
        for (auto it = m_object.begin(); it != m_object.end(); ++it) {
            if (!known.contains(it.key()))
                Fail(Join(m_place, it.key()),
                     QStringLiteral("unknown field (known here: %1)").arg(known.join(u", ")));
        }
    }

    // A key set to null counts as present: "port": null fails as "must be a number, not null" and
    // does not fall back to the default.
    bool has(const QString& key) const { return m_object.contains(key); }
    QString place(const QString& key) const { return Join(m_place, key); }
    QJsonValue value(const QString& key) const { return m_object.value(key); }

    // An empty text is returned like any other, even for a required key; callers that need content
    // test for it themselves.
    QString text(const QString& key, const QString& fallback, bool required = false) const {
        if (!has(key)) {
            if (required)
                Fail(place(key), QStringLiteral("missing"));
            return fallback;
        }
        const QJsonValue v = value(key);
        if (!v.isString())
            Fail(place(key), QStringLiteral("must be a text, not %1").arg(TypeName(v)));
        return v.toString();
    }

    // Both bounds are inclusive. The fallback is returned without a range check, so a caller's
    // default has to be a good value already.
    qint64 integer(const QString& key, qint64 fallback, qint64 low, qint64 high,
                   const QString& what, bool required = false) const {
        if (!has(key)) {
            if (required)
                Fail(place(key), QStringLiteral("missing"));
            return fallback;
        }
        const QJsonValue v = value(key);
        if (!v.isDouble())
            Fail(place(key), QStringLiteral("must be a number, not %1").arg(TypeName(v)));
        const double d = v.toDouble();
        // The range is compared as double, before the cast: 1e300 converted to qint64 would be
        // undefined behaviour. The floor test refuses 9600.5 but lets 1e3 through as 1000.
        if (std::floor(d) != d || d < double(low) || d > double(high))
            Fail(place(key), QStringLiteral("%1 is not %2 (%3..%4)")
                                 .arg(QString::number(d, 'g', 12), what)
                                 .arg(low)
                                 .arg(high));
        return qint64(d);
    }

    bool flag(const QString& key, bool fallback) const {
        if (!has(key))
            return fallback;
        const QJsonValue v = value(key);
        if (!v.isBool())
            Fail(place(key), QStringLiteral("must be true or false, not %1").arg(TypeName(v)));
        return v.toBool();
    }

    // Takes no fallback: an optional object must be tested with has() first, or its absence is
    // reported as a wrong type.
    QJsonObject object(const QString& key) const {
        const QJsonValue v = value(key);
        if (!v.isObject())
            Fail(place(key), QStringLiteral("must be an object, not %1").arg(TypeName(v)));
        return v.toObject();
    }

private:
    QJsonObject m_object;
    QString m_place;
};

// An empty path stays empty, because joining it would give the directory itself and hide it from
// the callers' isEmpty checks. With baseDir "/etc/gw", "certs/ca.pem" becomes
// "/etc/gw/certs/ca.pem"; without a baseDir it stays relative.
QString FilePath(const QString& path, const QString& baseDir) {
    if (path.isEmpty() || baseDir.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QDir(baseDir).filePath(path);
}

// A topic level of ours: no MQTT wildcard, no level separator, and nothing Home Assistant's
// object ids refuse.
bool IsTagText(const QString& tag) {
    // Static, so the pattern is compiled on the first call and reused for each further sensor.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return pattern.match(tag).hasMatch();
}

// A slash at either end, or two in a row, would make an empty topic level; + and # are wildcards
// that a published topic may not contain, and a leading $ is kept for the broker's own topics such
// as $SYS. Single slashes inside are fine: "plant/hall2" passes.
bool IsTopicPrefix(const QString& prefix) {
    return !prefix.isEmpty() && !prefix.contains(QLatin1Char('+')) &&
           !prefix.contains(QLatin1Char('#')) && !prefix.startsWith(QLatin1Char('/')) &&
           !prefix.endsWith(QLatin1Char('/')) && !prefix.contains(QStringLiteral("//")) &&
           !prefix.startsWith(QLatin1Char('$'));
}

// Checks only what the settings say; the files themselves are not opened here.
TlsConfig ParseTls(const Fields& broker, const QString& baseDir) {
    const Fields f(broker.object(QStringLiteral("tls")), broker.place(QStringLiteral("tls")),
                   {QStringLiteral("ca_file"), QStringLiteral("cert_file"),
                    QStringLiteral("key_file"), QStringLiteral("verify_hostname")});
    TlsConfig tls;
    tls.caFile = FilePath(f.text(QStringLiteral("ca_file"), {}, true), baseDir);
    tls.certFile = FilePath(f.text(QStringLiteral("cert_file"), {}), baseDir);
    tls.keyFile = FilePath(f.text(QStringLiteral("key_file"), {}), baseDir);
    tls.verifyHostname = f.flag(QStringLiteral("verify_hostname"), true);
    // The required flag above catches a missing key only; "ca_file": "" gets as far as this test.
    if (tls.caFile.isEmpty())
        Fail(f.place(QStringLiteral("ca_file")), QStringLiteral("is empty"));
    // The two isEmpty results differ when just one file is given; both or neither pass. The
    // message points at the absent one: key_file alone is reported at broker.tls.cert_file.
    if (tls.certFile.isEmpty() != tls.keyFile.isEmpty())
        Fail(f.place(tls.certFile.isEmpty() ? QStringLiteral("cert_file")
                                            : QStringLiteral("key_file")),
             QStringLiteral("a client certificate needs both cert_file and key_file"));
    return tls;
}

// Expects the caller to have checked that "broker" is there.
BrokerConfig ParseBroker(const Fields& top, const QString& baseDir) {
    const Fields f(top.object(QStringLiteral("broker")), QStringLiteral("broker"),
                   {QStringLiteral("host"), QStringLiteral("port"), QStringLiteral("client_id"),
                    QStringLiteral("username"), QStringLiteral("password"), QStringLiteral("tls"),
                    QStringLiteral("keepalive_s")});
    BrokerConfig broker;
    broker.host = f.text(QStringLiteral("host"), {}, true);
    if (broker.host.trimmed().isEmpty())
        Fail(f.place(QStringLiteral("host")), QStringLiteral("is empty"));
    // Read before the port, whose default depends on it: 8883 with a tls object, 1883 without. A
    // port given in the file wins over both.
    broker.tls = f.has(QStringLiteral("tls")) ? std::optional(ParseTls(f, baseDir)) : std::nullopt;
    broker.port = int(f.integer(QStringLiteral("port"), broker.tls ? 8883 : 1883, 1, 65535,
                                QStringLiteral("a TCP port")));
    broker.clientId = f.text(QStringLiteral("client_id"), {});
    broker.username = f.text(QStringLiteral("username"), {});
    broker.password = f.text(QStringLiteral("password"), {});
    // MQTT 3.1.1 does not allow a password without a user name. A username without a password is
    // accepted.
    if (!broker.password.isEmpty() && broker.username.isEmpty())
        Fail(f.place(QStringLiteral("password")), QStringLiteral("given without a username"));
    broker.keepaliveSeconds = int(f.integer(QStringLiteral("keepalive_s"), 30, 5, 3600,
                                            QStringLiteral("a keep-alive in seconds")));
    return broker;
}

SensorConfig ParseSensor(const QJsonValue& value, const QString& place) {
    if (!value.isObject())
        Fail(place, QStringLiteral("must be an object, not %1").arg(TypeName(value)));
    const Fields f(value.toObject(), place, {QStringLiteral("address"), QStringLiteral("tag")});
    SensorConfig sensor;
    // The range 1..247 fits std::uint8_t, so the cast loses nothing. The fallback 0 is never used,
    // as the field is required.
    sensor.address = std::uint8_t(
        f.integer(QStringLiteral("address"), 0, 1, 247, QStringLiteral("a bus address"), true));
    sensor.tag = f.text(QStringLiteral("tag"), {}, true);
    if (!IsTagText(sensor.tag))
        Fail(f.place(QStringLiteral("tag")),
             QStringLiteral("\"%1\" is not a tag (1 to 64 of A-Z a-z 0-9 _ -)").arg(sensor.tag));
    return sensor;
}

// The index is the bare place, such as "lines[1]", used until the port is known.
LineConfig ParseLine(const QJsonValue& value, const QString& index) {
    if (!value.isObject())
        Fail(index, QStringLiteral("must be an object, not %1").arg(TypeName(value)));
    const QJsonObject object = value.toObject();
    // The port names the line in every later message: a technician finds it by its device.
    const QString port = object.value(QStringLiteral("port")).toString();
    // toString gives an empty text for a missing port and for one of another type, so the place is
    // then the bare index. The fault itself is reported by the text() call below, once the keys
    // have been checked.
    const QString place = port.isEmpty() ? index : QStringLiteral("%1 (%2)").arg(index, port);
    const Fields f(object, place,
                   {QStringLiteral("port"), QStringLiteral("baud"), QStringLiteral("interval_ms"),
                    QStringLiteral("offline_pace"), QStringLiteral("sensors")});
    LineConfig line;
    line.port = f.text(QStringLiteral("port"), {}, true);
    if (line.port.trimmed().isEmpty())
        Fail(f.place(QStringLiteral("port")), QStringLiteral("is empty"));
    line.baud =
        int(f.integer(QStringLiteral("baud"), 9600, 1, 10'000'000, QStringLiteral("a rate")));
    // The bounds above merely keep the number within an int; this list decides which rates are
    // accepted.
    if (!kSensorBaudRates.contains(line.baud))
        Fail(f.place(QStringLiteral("baud")),
             QStringLiteral("%1 is not a rate a KV4627S speaks (2400, 4800, 9600, 19200)")
                 .arg(line.baud));
    // From a tenth of a second up to one day.
    line.interval = std::chrono::milliseconds(f.integer(
        QStringLiteral("interval_ms"), 1000, 100, 86'400'000, QStringLiteral("an interval in ms")));
    line.offlinePace = int(f.integer(QStringLiteral("offline_pace"), 10, 1, 3600,
                                     QStringLiteral("a number of rounds")));
    // Tested apart from the type, so that an absent list is reported as "missing" and not as a
    // wrong value.
    if (!f.has(QStringLiteral("sensors")))
        Fail(f.place(QStringLiteral("sensors")), QStringLiteral("missing"));
    const QJsonValue sensors = f.value(QStringLiteral("sensors"));
    if (!sensors.isArray() || sensors.toArray().isEmpty())
        Fail(f.place(QStringLiteral("sensors")),
             QStringLiteral("must be a list of one or more sensors"));
    // Addresses need to be unique on their own line only: each call starts with an empty set, so
    // two lines may both have a sensor 1.
    QSet<int> addresses;
    const QJsonArray list = sensors.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString sensorPlace = f.place(QStringLiteral("sensors[%1]").arg(i));
        SensorConfig sensor = ParseSensor(list.at(i), sensorPlace);
        if (addresses.contains(sensor.address))
            Fail(sensorPlace + QStringLiteral(".address"),
                 QStringLiteral("%1 is already on this line").arg(sensor.address));
        addresses.insert(sensor.address);
        line.sensors << sensor;
    }
    return line;
}

// Starts from a default GatewayConfig and overwrites what the file gives.
GatewayConfig Parse(const QJsonObject& root, const QString& baseDir) {
    const Fields top(root, {},
                     {QStringLiteral("broker"), QStringLiteral("topic_prefix"),
                      QStringLiteral("discovery"), QStringLiteral("discovery_prefix"),
                      QStringLiteral("queue"), QStringLiteral("lines")});
    GatewayConfig config;
    if (!top.has(QStringLiteral("broker")))
        Fail(QStringLiteral("broker"), QStringLiteral("missing"));
    config.broker = ParseBroker(top, baseDir);
    // The fallback is the member's own initial value, so this default is kept in one place, the
    // struct.
    config.topicPrefix = top.text(QStringLiteral("topic_prefix"), config.topicPrefix);
    if (!IsTopicPrefix(config.topicPrefix))
        Fail(QStringLiteral("topic_prefix"),
             QStringLiteral("\"%1\" is not a topic prefix (no + or #, no empty level, not $...)")
                 .arg(config.topicPrefix));
    config.discovery = top.flag(QStringLiteral("discovery"), true);
    config.discoveryPrefix = top.text(QStringLiteral("discovery_prefix"), config.discoveryPrefix);
    if (!IsTopicPrefix(config.discoveryPrefix))
        Fail(QStringLiteral("discovery_prefix"),
             QStringLiteral("\"%1\" is not a topic prefix").arg(config.discoveryPrefix));
    // The whole object is optional, and so is each key in it: without them the struct's path and
    // limit stay.
    if (top.has(QStringLiteral("queue"))) {
        const Fields q(top.object(QStringLiteral("queue")), QStringLiteral("queue"),
                       {QStringLiteral("path"), QStringLiteral("max_readings")});
        config.queue.path = FilePath(q.text(QStringLiteral("path"), config.queue.path), baseDir);
        if (config.queue.path.isEmpty())
            Fail(q.place(QStringLiteral("path")), QStringLiteral("is empty"));
        config.queue.maxReadings =
            q.integer(QStringLiteral("max_readings"), config.queue.maxReadings, 1000,
                      kMaxQueueLimit, QStringLiteral("a queue limit"));
    }
    if (!top.has(QStringLiteral("lines")))
        Fail(QStringLiteral("lines"), QStringLiteral("missing"));
    const QJsonValue lines = top.value(QStringLiteral("lines"));
    if (!lines.isArray() || lines.toArray().isEmpty())
        Fail(QStringLiteral("lines"), QStringLiteral("must be a list of one or more lines"));
    QSet<QString> ports;
    // Kept across all lines, unlike the addresses: a tag is a topic level, and two sensors sharing
    // one would mix their readings.
    QSet<QString> tags;
    const QJsonArray list = lines.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        LineConfig line = ParseLine(list.at(i), QStringLiteral("lines[%1]").arg(i));
        // Built the same way as in ParseLine, so faults found here name the line alike. The port
        // is known to be non-empty by now.
        const QString place = QStringLiteral("lines[%1] (%2)").arg(i).arg(line.port);
        if (ports.contains(line.port))
            Fail(Join(place, QStringLiteral("port")),
                 QStringLiteral("another line already reads this port"));
        ports.insert(line.port);
        // Tags go in one at a time, so a repeat within this line is caught as well as one from an
        // earlier line.
        for (qsizetype s = 0; s < line.sensors.size(); ++s) {
            if (tags.contains(line.sensors[s].tag))
                Fail(Join(place, QStringLiteral("sensors[%1].tag").arg(s)),
                     QStringLiteral("\"%1\" is already used by another sensor")
                         .arg(line.sensors[s].tag));
            tags.insert(line.sensors[s].tag);
        }
        config.lines << line;
    }
    return config;
}

// The JSON parser reports a character offset; a person looks for a line and a column.
QString PlaceOfOffset(const QByteArray& json, int offset) {
    int line = 1;
    int column = 1;
    for (int i = 0; i < offset && i < json.size(); ++i) {
        if (json[i] == '\n') {
            ++line;
            column = 1;
        } else if ((json[i] & 0xC0) != 0x80) {
            // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so "ü", two
            // bytes long, takes one column.
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

} // namespace

// Exactly one side of the result is filled: the configuration with an empty error, or no
// configuration and the error's text.
ConfigResult ParseGatewayConfig(const QByteArray& json, const QString& baseDir) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {std::nullopt,
                QStringLiteral("%1: not valid JSON: %2")
                    .arg(PlaceOfOffset(json, parseError.offset), parseError.errorString())};
    // Valid JSON may also be a list at the top, which has no fields to read.
    if (!document.isObject())
        return {std::nullopt, QStringLiteral("the file must hold one JSON object { ... }")};
    try {
        return {Parse(document.object(), baseDir), {}};
    } catch (const ConfigError& error) {
        // The ConfigError ends here, so callers look at the result and need no try block for a
        // faulty setting.
        return {std::nullopt, error.text};
    }
}
