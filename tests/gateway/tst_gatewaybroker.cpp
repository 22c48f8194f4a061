// The gateway program against a real Mosquitto broker and simulated sensors on pseudo-terminals:
// what a subscriber reads (readings, retained availability, the last will, Home Assistant
// discovery), a broker away for 30 s, the gateway killed and restarted, a sensor gone silent
// and an adapter that vanishes and returns.
#include "tests/assistant_support/simsensor.h"
#include "tests/gateway/brokersite.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

using namespace brokersite;

namespace {

constexpr int kLong = 60000; // generous: CI is a loaded 2-core machine

// The slash is deliberate test material: as a topic prefix it stays, while the discovery topic and
// the unique id must carry it as an underscore.
const QString kPrefix = QStringLiteral("site/hall-a");

QString ReadingTopic(const QString& tag) {
    return kPrefix + QLatin1Char('/') + tag + QStringLiteral("/reading");
}

QString AvailabilityTopic(const QString& tag) {
    return kPrefix + QLatin1Char('/') + tag + QStringLiteral("/availability");
}

// The readings' times of one sensor, in arrival order.
QList<QDateTime> Times(Subscriber& subscriber, const QString& tag, bool cleanOnly = true) {
    // Each call parses the payloads received so far again, so a waiting macro that calls it
    // repeatedly sees new arrivals.
    QList<QDateTime> times;
    for (const QByteArray& payload : subscriber.payloads(ReadingTopic(tag))) {
        const QJsonObject reading = Json(payload);
        // Readings with another status, such as "no reply", are dropped by default, so a gap in
        // the result can mean a failed reading as well as a lost one.
        if (cleanOnly && reading.value(QStringLiteral("status")).toString() != QStringLiteral("ok"))
            continue;
        times << QDateTime::fromString(reading.value(QStringLiteral("time")).toString(),
                                       Qt::ISODateWithMs);
    }
    return times;
}

// Counts by the time a reading was taken, not by its arrival. A backlog delivered after the
// broker's return therefore does not pass for fresh readings.
int CountAfter(const QList<QDateTime>& times, const QDateTime& after) {
    return int(
        std::count_if(times.cbegin(), times.cend(), [&](const QDateTime& t) { return t > after; }));
}

// The longest pause between consecutive readings from..to, in ms: about the interval when
// none is missing.
qint64 LongestGap(QList<QDateTime> times, const QDateTime& from, const QDateTime& to) {
    // The list is taken by value, so sorting leaves the caller's arrival order alone. Sorting
    // keeps a late or repeated delivery from looking like a pause.
    std::sort(times.begin(), times.end());
    qint64 gap = 0;
    for (qsizetype i = 1; i < times.size(); ++i) {
        // Both readings of a pair must lie in the window, so a pause reaching over its edge is not
        // counted. Readings at 0, 1.0 and 3.1 s give 2100 ms; fewer than two give 0.
        if (times[i - 1] >= from && times[i] <= to)
            gap = std::max(gap, times[i - 1].msecsTo(times[i]));
    }
    return gap;
}

} // namespace

// Qt Test calls init and cleanup around each test slot, so every test gets a new folder, broker,
// simulator, subscriber and gateway, and nothing queued or retained passes from one test to the
// next. Tests mostly act on the surroundings (broker, line, process) and then poll what the
// subscriber has received until it fits.
class TestGatewayBroker : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void aSubscriberReadsReadingsAvailabilityAndDiscovery();
    void aBrokerAwayFor30sGetsEveryReadingOnceInOrder();
    void aKilledGatewayLosesNothingItHadQueued();
    void aSilentSensorAndAVanishingAdapter();
    void overTlsWithALogin();

private:
    bool startGateway();
    void killGateway();
    // Reading the process's output empties it, so the text is gathered in m_gatewayLog and
    // repeated calls return the whole log. It needs a gateway process object.
    QString gatewayLog() {
        m_gatewayLog += QString::fromUtf8(m_gateway->readAllStandardError());
        return m_gatewayLog;
    }

    // Declared first and so destroyed last: the broker's persistence, the queue, the configuration
    // and the simulated port's link lie in this folder, which goes with the object.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Broker> m_broker;
    std::unique_ptr<SimSensor> m_sim;
    std::unique_ptr<Subscriber> m_subscriber;
    std::unique_ptr<QProcess> m_gateway;
    QString m_config;
    // Spans the gateway runs of one test, so a check after a restart can still find lines from
    // before it.
    QString m_gatewayLog;
};

// Sensors 1 and 2 on a simulated line, 1 s rounds, a silent sensor asked every 3rd round.
void TestGatewayBroker::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The broker keeps this port for the whole test. A later stop and start on the same object
    // comes back where the gateway's configuration and the subscriber expect it.
    m_broker = std::make_unique<Broker>(m_dir->path(), FreePort());
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    m_sim = std::make_unique<SimSensor>(QStringLiteral(KV_SIM_PATH));
    const QString link = m_dir->filePath(QStringLiteral("ttyRS485-0"));
    QVERIFY(m_sim->start(
        {QStringLiteral("--address"), QStringLiteral("1,2"), QStringLiteral("--link"), link}));
    m_subscriber = std::make_unique<Subscriber>();
    // Started ahead of the gateway, so that it can follow the gateway's messages from the
    // beginning. Its topics cover both the gateway's own prefix and the Home Assistant discovery
    // tree.
    QVERIFY(
        m_subscriber->start(m_broker->port(), QStringLiteral("test-subscriber"),
                            {kPrefix + QStringLiteral("/#"), QStringLiteral("homeassistant/#")}));
    m_config = m_dir->filePath(QStringLiteral("gateway.json"));
    QFile config(m_config);
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The tests' numbers rest on these values: 1000 ms between rounds sets the gap limit of 1900
    // ms, and a pace of 3 sets how often an offline sensor is asked. The queue's path is relative
    // and must resolve to the configuration's folder, where the queue test opens the file.
    config.write(QStringLiteral(R"({
    "broker": {"host": "127.0.0.1", "port": %1, "client_id": "gateway-under-test",
               "keepalive_s": 5},
    "topic_prefix": "%2",
    "queue": {"path": "queue.sqlite", "max_readings": 100000},
    "lines": [{"port": "%3", "baud": 9600, "interval_ms": 1000, "offline_pace": 3,
               "sensors": [{"address": 1, "tag": "north"}, {"address": 2, "tag": "south"}]}]
})")
                     .arg(m_broker->port())
                     .arg(kPrefix, link)
                     .toUtf8());
    // Closing writes out the buffered text, which must be on disk before the gateway reads it.
    config.close();
    m_gatewayLog.clear();
    QVERIFY(startGateway());
}

void TestGatewayBroker::cleanup() {
    // Stopped before its log is read, so that what it writes while shutting down is printed too.
    if (m_gateway)
        Stop(*m_gateway);
    if (QTest::currentTestFailed()) {
        qWarning().noquote() << "gateway's log:\n" << gatewayLog();
        qWarning().noquote() << "broker's log:\n" << m_broker->log();
    }
    // Users go before what they use: the processes first, the folder they write into last.
    m_gateway.reset();
    m_subscriber.reset();
    m_sim.reset();
    m_broker.reset();
    m_dir.reset();
}

// Callers must have stopped or killed the previous gateway, since replacing the object destroys
// it. The new run gets the same configuration and so the same queue file. Success only means that
// the process runs; whether it has reached the broker must be polled for.
bool TestGatewayBroker::startGateway() {
    // The old process's unread output would be lost with its object, so it is collected first.
    if (m_gateway)
        gatewayLog();
    m_gateway = std::make_unique<QProcess>();
    m_gateway->start(QStringLiteral(KV_GATEWAY_PATH), {QStringLiteral("--config"), m_config});
    return m_gateway->waitForStarted(10000);
}

// SIGKILL cannot be caught: the gateway gets no chance to say goodbye to the broker or to save
// anything more, as in a crash.
void TestGatewayBroker::killGateway() {
    ::kill(pid_t(m_gateway->processId()), SIGKILL);
    // Waiting makes sure the process is gone before a caller opens its queue file or starts a
    // successor.
    m_gateway->waitForFinished(10000);
    gatewayLog();
}

// Follows one gateway through its life: first the readings, then what a newcomer finds retained,
// then the status after a kill, a restart and an orderly stop. The later steps watch the same
// status topic, so their order matters.
void TestGatewayBroker::aSubscriberReadsReadingsAvailabilityAndDiscovery() {
    Subscriber& sub = *m_subscriber;
    QTRY_VERIFY_WITH_TIMEOUT(Times(sub, QStringLiteral("north")).size() >= 2 &&
                                 Times(sub, QStringLiteral("south")).size() >= 2,
                             kLong);
    const QJsonObject reading = Json(sub.last(ReadingTopic(QStringLiteral("south"))));
    QCOMPARE(reading.value(QStringLiteral("tag")).toString(), QStringLiteral("south"));
    QCOMPARE(reading.value(QStringLiteral("line")).toString(),
             m_dir->filePath(QStringLiteral("ttyRS485-0")));
    QCOMPARE(reading.value(QStringLiteral("address")).toInt(), 2);
    QCOMPARE(reading.value(QStringLiteral("status")).toString(), QStringLiteral("ok"));
    // The offset must be written as digits, also on a machine set to UTC, where "+00:00" passes
    // and "Z" does not.
    QVERIFY2(QRegularExpression(
                 QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"))
                 .match(reading.value(QStringLiteral("time")).toString())
                 .hasMatch(),
             qPrintable(reading.value(QStringLiteral("time")).toString()));
    // The simulator's sensor starts at 25 °C and 60 %RH, without offsets.
    QVERIFY(qAbs(reading.value(QStringLiteral("temperature")).toDouble() - 25.0) < 3.0);
    QVERIFY(qAbs(reading.value(QStringLiteral("humidity")).toDouble() - 60.0) < 10.0);
    QCOMPARE(reading.value(QStringLiteral("temperature_offset")).toDouble(), 0.0);
    QCOMPARE(reading.value(QStringLiteral("humidity_offset")).toDouble(), 0.0);
    // Two decimals on the wire, as the sensor gives them.
    QVERIFY(QRegularExpression(QStringLiteral(R"("humidity_offset":0\.00)"))
                .match(QString::fromUtf8(sub.last(ReadingTopic(QStringLiteral("south")))))
                .hasMatch());

    // A subscriber that comes later still learns the state: it is retained.
    Subscriber late;
    // The client id must differ from the first subscriber's, as an MQTT broker drops the older
    // connection when a second one uses its id.
    QVERIFY(late.start(m_broker->port(), QStringLiteral("late-subscriber"),
                       {kPrefix + QStringLiteral("/+/availability"),
                        kPrefix + QStringLiteral("/status"),
                        QStringLiteral("homeassistant/sensor/+/north_temperature/config")}));
    QTRY_COMPARE_WITH_TIMEOUT(late.last(AvailabilityTopic(QStringLiteral("north"))),
                              QByteArray("online"), kLong);
    QTRY_COMPARE_WITH_TIMEOUT(late.last(kPrefix + QStringLiteral("/status")), QByteArray("online"),
                              kLong);
    // The prefix "site/hall-a" appears as "site_hall-a" here, because a slash would add a topic
    // level and the single "+" in the subscription above would no longer match.
    const QString discoveryTopic =
        QStringLiteral("homeassistant/sensor/site_hall-a/north_temperature/config");
    QTRY_VERIFY_WITH_TIMEOUT(!late.last(discoveryTopic).isEmpty(), kLong);
    const QJsonObject discovery = Json(late.last(discoveryTopic));
    QCOMPARE(discovery.value(QStringLiteral("device_class")).toString(),
             QStringLiteral("temperature"));
    QCOMPARE(discovery.value(QStringLiteral("unit_of_measurement")).toString(),
             QStringLiteral("°C"));
    QCOMPARE(discovery.value(QStringLiteral("state_class")).toString(),
             QStringLiteral("measurement"));
    QCOMPARE(discovery.value(QStringLiteral("state_topic")).toString(),
             ReadingTopic(QStringLiteral("north")));
    QCOMPARE(discovery.value(QStringLiteral("unique_id")).toString(),
             QStringLiteral("site_hall-a_north_temperature"));
    QCOMPARE(discovery.value(QStringLiteral("availability")).toArray().size(), 2);
    // Looked up at the first subscriber, which follows the whole discovery tree; the late one
    // asked only for the north sensor's temperature.
    const QString humidityTopic =
        QStringLiteral("homeassistant/sensor/site_hall-a/south_humidity/config");
    const QJsonObject humidity = Json(sub.last(humidityTopic));
    QCOMPARE(humidity.value(QStringLiteral("device_class")).toString(), QStringLiteral("humidity"));
    QCOMPARE(humidity.value(QStringLiteral("unit_of_measurement")).toString(), QStringLiteral("%"));

    // The last will: a gateway that vanishes is "offline" at once, as the broker tells it.
    killGateway();
    // The system closes the killed process's connection, so the broker need not wait for the 5 s
    // keepalive to run out before it publishes the will.
    QTRY_COMPARE_WITH_TIMEOUT(late.last(kPrefix + QStringLiteral("/status")), QByteArray("offline"),
                              kLong);
    // Back, and a clean stop says "offline" itself.
    QVERIFY(startGateway());
    // Seeing "online" again is needed before the stop: otherwise the "offline" left by the kill
    // would satisfy the last wait at once.
    QTRY_COMPARE_WITH_TIMEOUT(late.last(kPrefix + QStringLiteral("/status")), QByteArray("online"),
                              kLong);
    // This asks with SIGTERM, unlike killGateway. Exit code 0 shows that the program ended in its
    // own way and not by the signal.
    m_gateway->terminate();
    QVERIFY(m_gateway->waitForFinished(kLong));
    QCOMPARE(m_gateway->exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(late.last(kPrefix + QStringLiteral("/status")), QByteArray("offline"),
                              kLong);
}

// Splits the readings by their own timestamps into before, during and after the outage. The middle
// part is checked for order and repeats, and the whole stretch for gaps.
void TestGatewayBroker::aBrokerAwayFor30sGetsEveryReadingOnceInOrder() {
    Subscriber& sub = *m_subscriber;
    // Three readings put some into the two seconds before the outage, where the gap check begins.
    QTRY_VERIFY_WITH_TIMEOUT(Times(sub, QStringLiteral("north")).size() >= 3, kLong);
    // Taken before the stop, so the broker's shutdown time counts as part of the outage.
    const QDateTime before = QDateTime::currentDateTime();
    m_broker->stop();
    QElapsedTimer away;
    away.start();
    QTest::qWait(30000);
    // The same object starts again with the same port and persistence folder, so the subscriber's
    // session is still known and messages reach it once it reconnects.
    QVERIFY(m_broker->start());
    const QDateTime back = QDateTime::currentDateTime();
    qInfo("broker away for %lld ms", away.elapsed());

    // Everything read while it was away arrives, then the readings go on.
    for (const QString& tag : {QStringLiteral("north"), QStringLiteral("south")}) {
        // Fresh readings from more than 3 s after the return close the window of the gap check
        // below, and with delivery in order they come behind the backlog.
        QTRY_VERIFY_WITH_TIMEOUT(CountAfter(Times(sub, tag), back.addSecs(3)) >= 2, kLong);
        const QList<QDateTime> times = Times(sub, tag);
        // Read while the broker was away: never sent before, so each exactly once, in order.
        QList<QDateTime> meanwhile;
        for (const QDateTime& t : times) {
            // The margins leave out readings near either edge, which may have been under way as
            // the connection went or came back. Delivery at QoS 1 may repeat such a message, so no
            // claim of "exactly once" is made for them.
            if (t > before.addSecs(2) && t < back.addSecs(-1))
                meanwhile << t;
        }
        // An outage of 30 s less the margins of 2 s and 1 s leaves about 27 rounds; the limit of
        // 25 allows for two.
        QVERIFY2(meanwhile.size() >= 25, qPrintable(QString::number(meanwhile.size())));
        // The strict comparison catches a repeated reading as well as two in the wrong order.
        for (qsizetype i = 1; i < meanwhile.size(); ++i)
            QVERIFY2(meanwhile[i - 1] < meanwhile[i],
                     qPrintable(meanwhile[i].toString(Qt::ISODateWithMs)));
        // And none missing, from before the broker went to after it came back.
        QVERIFY2(
            LongestGap(times, before.addSecs(-2), back.addSecs(3)) < 1900,
            qPrintable(QString::number(LongestGap(times, before.addSecs(-2), back.addSecs(3)))));
    }
}

// Compares the queue file of a killed gateway with what the subscriber gets after the restart. The
// broker is stopped first, so the new readings have nowhere to go but the queue.
void TestGatewayBroker::aKilledGatewayLosesNothingItHadQueued() {
    Subscriber& sub = *m_subscriber;
    QTRY_VERIFY_WITH_TIMEOUT(Times(sub, QStringLiteral("north")).size() >= 2, kLong);
    m_broker->stop();
    // Six rounds of two sensors make about 12 readings; the check below asks for at least 8.
    QTest::qWait(6000);
    killGateway();

    // What the killed gateway had queued, as the file holds it.
    QStringList queued;
    {
        // The connection and its query live in this inner block because both must be gone before
        // removeDatabase, or Qt warns that the connection is still in use. Its own name keeps it
        // apart from the default connection.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(m_dir->filePath(QStringLiteral("queue.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT payload FROM readings ORDER BY id")));
        while (query.next())
            queued << QString::fromUtf8(query.value(0).toByteArray());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
    QVERIFY2(queued.size() >= 8, qPrintable(QString::number(queued.size())));

    // The gateway comes up while the broker is still away, so it has to find the old readings in
    // the file and hold them. The pause gives it time to do so before the broker returns.
    QVERIFY(startGateway());
    QTest::qWait(3000);
    QVERIFY(m_broker->start());
    const QDateTime back = QDateTime::currentDateTime();
    // A reading taken after the return is queued behind the old ones, so its arrival is the sign
    // that the backlog has gone out.
    QTRY_VERIFY_WITH_TIMEOUT(CountAfter(Times(sub, QStringLiteral("north")), back.addSecs(2)) >= 1,
                             kLong);
    // Each reading the file held arrives, and only once: none had reached the broker.
    const QList<QByteArray> north = sub.payloads(ReadingTopic(QStringLiteral("north")));
    const QList<QByteArray> south = sub.payloads(ReadingTopic(QStringLiteral("south")));
    for (const QString& payload : queued) {
        const QByteArray bytes = payload.toUtf8();
        // Payloads are compared byte for byte. The sum over both topics must be 1: 0 would be a
        // lost reading, 2 a repeated one.
        QCOMPARE(north.count(bytes) + south.count(bytes), 1);
    }
    // Ties the test to the wording of the gateway's log; the line shows that the restarted gateway
    // noticed the old readings.
    QVERIFY(gatewayLog().contains(QStringLiteral("from before wait for the broker")));
}

// Two faults on one line: a single sensor that stops answering, which must not slow the other, and
// then the loss of the whole adapter. Each is undone, and the recovery is checked without
// restarting the gateway.
void TestGatewayBroker::aSilentSensorAndAVanishingAdapter() {
    Subscriber& sub = *m_subscriber;
    QTRY_COMPARE_WITH_TIMEOUT(sub.last(AvailabilityTopic(QStringLiteral("south"))),
                              QByteArray("online"), kLong);

    // Sensor 2 stops answering its address: offline, asked every 3rd round, the other on time.
    QVERIFY(m_sim->command(QStringLiteral("set address 9 at 2")).startsWith(QLatin1String("ok")));
    const QDateTime silent = QDateTime::currentDateTime();
    // The time noted after this wait starts the count below, so the rounds before the sensor was
    // declared offline are left out.
    QTRY_COMPARE_WITH_TIMEOUT(sub.last(AvailabilityTopic(QStringLiteral("south"))),
                              QByteArray("offline"), kLong);
    const QDateTime offline = QDateTime::currentDateTime();
    QTest::qWait(9000);
    const QDateTime later = QDateTime::currentDateTime();
    // A skipped round would leave a gap of 2 s or more.
    const QList<QDateTime> north = Times(sub, QStringLiteral("north"));
    QVERIFY2(LongestGap(north, silent, later) < 1900,
             qPrintable(QString::number(LongestGap(north, silent, later))));
    int missed = 0;
    // Times is no help here: it returns only timestamps, and the count needs readings whose status
    // is "no reply".
    for (const QByteArray& payload : sub.payloads(ReadingTopic(QStringLiteral("south")))) {
        const QJsonObject reading = Json(payload);
        const QDateTime time = QDateTime::fromString(
            reading.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        if (time > offline && time < later &&
            reading.value(QStringLiteral("status")).toString() == QStringLiteral("no reply"))
            ++missed;
    }
    // Offline, it is asked every 3rd round: about 3 times in 9 s, where every round would be 9.
    QVERIFY2(missed >= 1 && missed <= 5, qPrintable(QString::number(missed)));
    // The sensor now listens at 9, so the command must name it by that address to move it back to
    // 2.
    QVERIFY(m_sim->command(QStringLiteral("set address 2 at 9")).startsWith(QLatin1String("ok")));
    QTRY_COMPARE_WITH_TIMEOUT(sub.last(AvailabilityTopic(QStringLiteral("south"))),
                              QByteArray("online"), kLong);

    // The adapter vanishes: both offline; it returns: readings resume without a restart.
    QVERIFY(m_sim->command(QStringLiteral("vanish")).startsWith(QLatin1String("ok")));
    QTRY_COMPARE_WITH_TIMEOUT(sub.last(AvailabilityTopic(QStringLiteral("north"))),
                              QByteArray("offline"), kLong);
    QCOMPARE(sub.last(AvailabilityTopic(QStringLiteral("south"))), QByteArray("offline"));
    // Leaves the adapter away long enough for the gateway to try to reopen it and fail, which the
    // log check at the end looks for.
    QTest::qWait(3000);
    QVERIFY(m_sim->command(QStringLiteral("return")).startsWith(QLatin1String("ok")));
    const QDateTime returned = QDateTime::currentDateTime();
    // Only readings taken after the return count, so those from before the loss cannot satisfy the
    // wait.
    QTRY_VERIFY_WITH_TIMEOUT(CountAfter(Times(sub, QStringLiteral("north")), returned) >= 2 &&
                                 CountAfter(Times(sub, QStringLiteral("south")), returned) >= 2,
                             kLong);
    QCOMPARE(sub.last(AvailabilityTopic(QStringLiteral("north"))), QByteArray("online"));
    QVERIFY(gatewayLog().contains(QStringLiteral("trying again in")));
}

// Runs a tool to its end in the given folder, so its arguments can use bare file names. A tool
// that cannot start, takes over 60 s or exits with another code than 0 gives false, and its output
// goes to the test log.
static bool Run(const QString& folder, const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(QLatin1Char(' ')) << process.readAll();
        return false;
    }
    return true;
}

// A broker that takes only TLS (its certificate signed by a CA of the test's own) and a login:
// the gateway verifies it against the CA file and logs in with the file's credentials.
void TestGatewayBroker::overTlsWithALogin() {
    // What init built for plain TCP is taken down, but the simulated line and the folder stay in
    // use. The gateway must be stopped before its configuration is rewritten, as it is started
    // again from the same file.
    Stop(*m_gateway);
    m_subscriber.reset();
    m_broker.reset();
    const QString folder = m_dir->path();
    const QString openssl = QStringLiteral("openssl");
    // "-nodes" leaves the key without a passphrase, so nothing stops to ask for one.
    QVERIFY(Run(folder, openssl,
                QStringLiteral("req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem "
                               "-days 2 -subj /CN=kv-test-ca")
                    .split(QLatin1Char(' '))));
    QVERIFY(Run(folder, openssl,
                QStringLiteral("req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                               "-subj /CN=localhost")
                    .split(QLatin1Char(' '))));
    QFile extensions(m_dir->filePath(QStringLiteral("server.ext")));
    QVERIFY(extensions.open(QIODevice::WriteOnly));
    // TLS clients check the host against this name, which is why the subscriber and the gateway
    // connect to "localhost" and not 127.0.0.1. It comes in a file of its own because signing a
    // request does not copy the request's extensions by default.
    extensions.write("subjectAltName=DNS:localhost\n");
    extensions.close();
    QVERIFY(Run(folder, openssl,
                QStringLiteral("x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                               "-out server.pem -days 2 -extfile server.ext")
                    .split(QLatin1Char(' '))));
    QVERIFY(Run(folder, QStringLiteral("mosquitto_passwd"),
                {QStringLiteral("-b"), QStringLiteral("-c"), QStringLiteral("passwords"),
                 QStringLiteral("gateway"), QStringLiteral("s3cret")}));

    m_broker = std::make_unique<Broker>(folder, FreePort());
    // Must come before start, which writes these lines into the broker's configuration in place of
    // the one that allows anonymous clients.
    m_broker->setSecurity(QStringLiteral("cafile %1/ca.pem\ncertfile %1/server.pem\n"
                                         "keyfile %1/server.key\nallow_anonymous false\n"
                                         "password_file %1/passwords\n")
                              .arg(folder));
    QVERIFY2(m_broker->start(), qPrintable(m_broker->log()));
    m_subscriber = std::make_unique<Subscriber>();
    QVERIFY(m_subscriber->start(
        m_broker->port(), QStringLiteral("tls-subscriber"), {kPrefix + QStringLiteral("/#")},
        {QStringLiteral("-h"), QStringLiteral("localhost"), QStringLiteral("--cafile"),
         m_dir->filePath(QStringLiteral("ca.pem")), QStringLiteral("-u"), QStringLiteral("gateway"),
         QStringLiteral("-P"), QStringLiteral("s3cret")}));

    QFile config(m_config);
    QVERIFY(config.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(config.readAll());
    config.close();
    // The first "}," in the file closes the broker object, as long as init's text has no nested
    // object in it and none closing before it. The cut takes in both characters, and the new text
    // brings them back.
    const qsizetype brokerEnd = text.indexOf(QStringLiteral("},"));
    const qsizetype brokerStart = text.indexOf(QStringLiteral("\"broker\""));
    // The new object names neither a client id nor a keepalive, so the gateway has to manage
    // without them. Like the queue, "ca.pem" is a relative path to a file in the configuration's
    // folder.
    text.replace(
        brokerStart, brokerEnd + 2 - brokerStart,
        QStringLiteral(R"("broker": {"host": "localhost", "port": %1, "username": "gateway",
               "password": "s3cret", "tls": {"ca_file": "ca.pem"}},)")
            .arg(m_broker->port()));
    QVERIFY(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(text.toUtf8());
    config.close();
    // The file now holds a password, so only its owner keeps access.
    QVERIFY(config.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));

    QVERIFY(startGateway());
    // Readings can only arrive if both the certificate check and the login succeeded, since this
    // broker has no other listener and refuses anonymous clients.
    QTRY_VERIFY_WITH_TIMEOUT(Times(*m_subscriber, QStringLiteral("north")).size() >= 2, kLong);
    QCOMPARE(m_subscriber->last(kPrefix + QStringLiteral("/status")), QByteArray("online"));
}

// The guiless main creates a QCoreApplication, so the tests have an event loop but need no
// display.
QTEST_GUILESS_MAIN(TestGatewayBroker)
#include "tst_gatewaybroker.moc"
