/*
 * Builds the JSON texts the gateway publishes: one per poll, one for the queue's state, and the
 * Home Assistant discovery messages for a sensor. The discovery messages point at the reading
 * topic and pick fields out of the poll's JSON by name, so ReadingPayload() and the entity table
 * have to agree on those names. Nothing here sends anything or keeps state; callers get finished
 * bytes.
 */
#include "gateway/payloads.h"

#include "gateway/topics.h"
#include "records/csvtext.h"
#include "sensorlink/reading.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Leaves quoting and escaping to Qt. A JSON document has to be an array or object here, so the
// text is wrapped in an array: room-1 becomes ["room-1"], 10 bytes, and mid(1, 8) keeps "room-1"
// with its quotes.
QByteArray JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // ["..."] without its brackets
}

// The member pointer lets one helper serve all four fields. Without a reading the field is written
// as a bare null, so the key is still present.
QByteArray Number(const std::optional<SensorReading>& reading, int SensorReading::*field) {
    return reading ? HundredthsText((*reading).*field).toUtf8() : QByteArrayLiteral("null");
}

// Home Assistant's ids take letters, digits, '_' and '-' only.
QString IdText(const QString& text) {
    QString id = text;
    // Replaces character by character: "kv/lab 1" becomes "kv_lab_1".
    id.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return id;
}

struct Entity {
    // Must match a key written by ReadingPayload(): it goes into the value template as well as
    // into the ids.
    const char* key;  // the reading's field
    const char* name; // as Home Assistant shows it beside the device's name
    const char* deviceClass;
    const char* unit;
    bool diagnostic;
};

// The unit is read as UTF-8 because of the degree sign; the other texts are read as Latin-1, so
// keep those to ASCII.
constexpr Entity kEntities[] = {
    {"temperature", "Temperature", "temperature", "°C", false},
    {"humidity", "Humidity", "humidity", "%", false},
    {"temperature_offset", "Temperature offset", "temperature", "°C", true},
    {"humidity_offset", "Humidity offset", "humidity", "%", true},
};

} // namespace

QByteArray ReadingPayload(const QString& tag, const QString& port, const PolledReading& poll) {
    std::optional<SensorReading> reading = poll.reading;
    QString status = QStringLiteral("ok");
    // The verdict decides first. A poll judged Ok that still has no reading counts as garbled, so
    // "ok" is never sent with null values.
    if (poll.verdict.outcome != Outcome::Ok)
        status = OutcomeText(poll.verdict.outcome, poll.verdict.exceptionCode);
    else if (!reading)
        status = OutcomeText(Outcome::Garbled);
    // Put together by hand because QJsonObject would sort the keys and write 25.00 as 25.
    QByteArray out;
    out.reserve(256);
    out += "{\"tag\":" + JsonString(tag);
    out += ",\"line\":" + JsonString(port);
    out += ",\"address\":" + QByteArray::number(poll.address);
    out += ",\"time\":" + JsonString(IsoTimeWithOffset(poll.time));
    out += ",\"status\":" + JsonString(status);
    out += ",\"temperature\":" + Number(reading, &SensorReading::temperature);
    out += ",\"humidity\":" + Number(reading, &SensorReading::humidity);
    out += ",\"temperature_offset\":" + Number(reading, &SensorReading::temperatureOffset);
    out += ",\"humidity_offset\":" + Number(reading, &SensorReading::humidityOffset);
    out += '}';
    return out;
}

QByteArray QueueStatePayload(qint64 waiting, qint64 dropped, qint64 limit) {
    // Only integers go in, so nothing needs escaping.
    return QByteArrayLiteral("{\"waiting\":") + QByteArray::number(waiting) +
           QByteArrayLiteral(",\"dropped\":") + QByteArray::number(dropped) +
           QByteArrayLiteral(",\"limit\":") + QByteArray::number(limit) + '}';
}

QList<RetainedMessage> DiscoveryMessages(const GatewayConfig& config, const LineConfig& line,
                                         const SensorConfig& sensor) {
    // Example with topic prefix "kv/lab", discovery prefix "homeassistant" and tag "room-1": the
    // node is "kv_lab", the temperature's unique_id "kv_lab_room-1_temperature" and its topic
    // "homeassistant/sensor/kv_lab/room-1_temperature/config".
    const QString node = IdText(config.topicPrefix);
    const QString deviceId = node + QLatin1Char('_') + sensor.tag;
    // The same device block goes into all of the sensor's messages; its shared identifier is what
    // makes Home Assistant group the entities as one device.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{deviceId}},
        {QStringLiteral("name"), sensor.tag},
        {QStringLiteral("model"), QStringLiteral("KV4627S")},
        {QStringLiteral("hw_version"),
         QStringLiteral("address %1 on %2").arg(sensor.address).arg(line.port)},
    };
    // No payload names are given, so Home Assistant expects its defaults "online" and "offline",
    // the same words as kOnline and kOffline.
    const QJsonArray availability{
        QJsonObject{{QStringLiteral("topic"), Topics::GatewayStatus(config.topicPrefix)}},
        QJsonObject{
            {QStringLiteral("topic"), Topics::Availability(config.topicPrefix, sensor.tag)}},
    };
    QList<RetainedMessage> messages;
    for (const Entity& entity : kEntities) {
        const QString key = QString::fromLatin1(entity.key);
        const QString objectId = sensor.tag + QLatin1Char('_') + key;
        QJsonObject payload{
            {QStringLiteral("name"), QString::fromLatin1(entity.name)},
            {QStringLiteral("unique_id"), deviceId + QLatin1Char('_') + key},
            {QStringLiteral("object_id"), objectId},
            {QStringLiteral("state_topic"), Topics::Reading(config.topicPrefix, sensor.tag)},
            // A missed poll carries no value: the entity shows "unknown" rather than an old
            // value as if it were current.
            {QStringLiteral("value_template"),
             QStringLiteral("{{ value_json.%1 if value_json.status == 'ok' else None }}").arg(key)},
            {QStringLiteral("device_class"), QString::fromLatin1(entity.deviceClass)},
            {QStringLiteral("unit_of_measurement"), QString::fromUtf8(entity.unit)},
            {QStringLiteral("state_class"), QStringLiteral("measurement")},
            {QStringLiteral("suggested_display_precision"), 2},
            {QStringLiteral("availability"), availability},
            {QStringLiteral("availability_mode"), QStringLiteral("all")},
            {QStringLiteral("device"), device},
        };
        // Left out for the measurements: the key has no value meaning "ordinary entity".
        if (entity.diagnostic)
            payload.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
        messages << RetainedMessage{config.discoveryPrefix + QStringLiteral("/sensor/") + node +
                                        QLatin1Char('/') + IdText(objectId) +
                                        QStringLiteral("/config"),
                                    QJsonDocument(payload).toJson(QJsonDocument::Compact)};
    }
    return messages;
}
