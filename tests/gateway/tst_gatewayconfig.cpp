// The gateway's configuration: the shipped example is valid, every kind of bad file is refused
// with the place and what is wrong, credentials in a file others may read are refused, and
// the program says so on stderr with exit status 2.
#include "gateway/configfile.h"
#include "gateway/gatewayconfig.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A valid file, with one spot to break.
QByteArray Config(const QByteArray& broker, const QByteArray& lines,
                  const QByteArray& extra = QByteArray()) {
    // The caller's extra text lands between two fields, so it has to bring its own trailing comma,
    // as in "queue": {...}, while an empty extra still leaves valid JSON. Broker and lines are
    // pasted in unchecked, which lets a row break either one.
    return "{\"broker\": " + broker + ", " + extra + "\"lines\": " + lines + "}";
}

// It holds no username, password or client key, so the permission test can also use it as the
// broker that gives nothing away.
const QByteArray kBroker = R"({"host": "127.0.0.1"})";
const QByteArray kLines =
    R"([{"port": "/dev/ttyUSB0", "sensors": [{"address": 1, "tag": "a"}, {"address": 2, "tag": "b"}]}])";

// A short write counts as failure, so no test goes on with half a file. The permissions are set
// explicitly after closing, because the mode a new file gets otherwise depends on the umask of
// whoever runs the tests.
bool WriteFile(const QString& path, const QByteArray& text, QFileDevice::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kEveryone =
    kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;

} // namespace

// Qt Test runs the private slots in order of declaration, and a slot ending in _data fills the
// table for the slot of the same name, which then runs once per row.
class TestGatewayConfig : public QObject {
    Q_OBJECT

private slots:
    void theShippedExampleIsValid();
    void defaultsAndRelativePaths();
    void badFilesNameThePlace_data();
    void badFilesNameThePlace();
    void credentialsNeedAPrivateFile_data();
    void credentialsNeedAPrivateFile();
    void theProgramRefusesABadFileWithStatus2();
};

void TestGatewayConfig::theShippedExampleIsValid() {
    // The path is a string literal supplied by the build. Going through LoadGatewayConfig tests
    // the reading of the file as well as the parsing of its text.
    const ConfigResult result = LoadGatewayConfig(QStringLiteral(KV_EXAMPLE_CONFIG));
    // QVERIFY2 leaves the function on failure, so the lines below never dereference an empty
    // config, and the loader's own error becomes the failure message.
    QVERIFY2(result.config, qPrintable(result.error));
    QCOMPARE(result.config->lines.size(), 1);
    QCOMPARE(result.config->sensorCount(), 2);
    QCOMPARE(result.config->lines[0].interval, std::chrono::milliseconds(1000));
}

void TestGatewayConfig::defaultsAndRelativePaths() {
    // The second argument is the directory that relative paths are resolved against. Here "ca.pem"
    // becomes /etc/kv/ca.pem and "q/queue.sqlite" becomes /etc/kv/q/queue.sqlite, with no config
    // file on disk.
    const ConfigResult result =
        ParseGatewayConfig(Config(R"({"host": "b", "tls": {"ca_file": "ca.pem"}})", kLines,
                                  R"("queue": {"path": "q/queue.sqlite"}, )"),
                           QStringLiteral("/etc/kv"));
    QVERIFY2(result.config, qPrintable(result.error));
    const GatewayConfig& c = *result.config;
    QCOMPARE(c.broker.port, 8883); // TLS's port unless told otherwise
    QCOMPARE(c.broker.tls->caFile, QStringLiteral("/etc/kv/ca.pem"));
    QCOMPARE(c.queue.path, QStringLiteral("/etc/kv/q/queue.sqlite"));
    // From here on the values are defaults: the text sets a queue path but no limit, and no topic
    // prefix, baud rate or offline pace.
    QCOMPARE(c.queue.maxReadings, 1'000'000);
    QCOMPARE(c.topicPrefix, QStringLiteral("kv4627s"));
    QCOMPARE(c.lines[0].baud, 9600);
    QCOMPARE(c.lines[0].offlinePace, 10);
    // A CA file only serves to check the broker, so naming one does not count as holding
    // credentials.
    QVERIFY(!c.holdsCredentials());
}

void TestGatewayConfig::badFilesNameThePlace_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("error");

    // The list opened on the third line is still open when the brace comes on the fourth. That
    // brace stands in column 1, and the position expected is the one just past it, column 2.
    QTest::newRow("broken JSON gives line and column")
        << QByteArray("{\n  \"broker\": {\"host\": \"b\"},\n  \"lines\": [\n}")
        << "line 4, column 2: not valid JSON";
    QTest::newRow("not an object") << QByteArray("[1, 2]") << "one JSON object";
    // Written out by hand, because Config() always puts a broker in.
    QTest::newRow("no broker") << QByteArray("{\"lines\": []}") << "broker: missing";
    QTest::newRow("misspelt field")
        << Config(R"({"host": "b", "prot": 1883})", kLines) << "broker.prot: unknown field";
    QTest::newRow("port out of range") << Config(R"({"host": "b", "port": 70000})", kLines)
                                       << "broker.port: 70000 is not a TCP port (1..65535)";
    QTest::newRow("port as text") << Config(R"({"host": "b", "port": "1883"})", kLines)
                                  << "broker.port: must be a number, not a text";
    QTest::newRow("password without user") << Config(R"({"host": "b", "password": "x"})", kLines)
                                           << "broker.password: given without a username";
    QTest::newRow("certificate without key")
        << Config(R"({"host": "b", "tls": {"ca_file": "ca", "cert_file": "c"}})", kLines)
        << "broker.tls.key_file: a client certificate needs both";
    QTest::newRow("no lines") << Config(kBroker, "[]") << "lines: must be a list of one or more";
    // Places count from zero, so the fifth sensor listed, the fourth on the second line, is
    // lines[1] and sensors[3]. The port in brackets helps a reader find the line without counting.
    // Address 1 stands on both lines, yet the error expected is about 300.
    QTest::newRow("address beyond the bus")
        << Config(kBroker,
                  R"([{"port": "/dev/ttyUSB0", "sensors": [{"address": 1, "tag": "a"}]},
                      {"port": "/dev/ttyUSB1", "sensors": [{"address": 1, "tag": "b"},
                       {"address": 2, "tag": "c"}, {"address": 3, "tag": "d"},
                       {"address": 300, "tag": "e"}]}])")
        << "lines[1] (/dev/ttyUSB1): sensors[3].address: 300 is not a bus address (1..247)";
    QTest::newRow("address 0 is the broadcast")
        << Config(kBroker, R"([{"port": "p", "sensors": [{"address": 0, "tag": "a"}]}])")
        << "lines[0] (p): sensors[0].address: 0 is not a bus address (1..247)";
    QTest::newRow("same address twice")
        << Config(kBroker, R"([{"port": "p", "sensors": [{"address": 4, "tag": "a"},
                              {"address": 4, "tag": "b"}]}])")
        << "lines[0] (p): sensors[1].address: 4 is already on this line";
    // Tags have to be unique across the whole gateway, whereas an address only has to be unique on
    // its own line: both sensors here have address 1, and the complaint is about the tag.
    QTest::newRow("same tag on two lines")
        << Config(kBroker, R"([{"port": "p", "sensors": [{"address": 1, "tag": "a"}]},
                              {"port": "q", "sensors": [{"address": 1, "tag": "a"}]}])")
        << "lines[1] (q): sensors[0].tag: \"a\" is already used by another sensor";
    QTest::newRow("same port twice")
        << Config(kBroker, R"([{"port": "p", "sensors": [{"address": 1, "tag": "a"}]},
                              {"port": "p", "sensors": [{"address": 2, "tag": "b"}]}])")
        << "lines[1] (p): port: another line already reads this port";
    // In MQTT "/" separates topic levels and "+" matches any one level, so neither can be part of
    // a single sensor's name.
    QTest::newRow("tag with a topic wildcard")
        << Config(kBroker, R"([{"port": "p", "sensors": [{"address": 1, "tag": "hall/+"}]}])")
        << "lines[0] (p): sensors[0].tag: \"hall/+\" is not a tag";
    QTest::newRow("rate a sensor never speaks")
        << Config(kBroker,
                  R"([{"port": "p", "baud": 115200, "sensors": [{"address": 1, "tag": "a"}]}])")
        << "lines[0] (p): baud: 115200 is not a rate a KV4627S speaks";
    QTest::newRow("interval too short")
        << Config(kBroker,
                  R"([{"port": "p", "interval_ms": 10, "sensors": [{"address": 1, "tag": "a"}]}])")
        << "lines[0] (p): interval_ms: 10 is not an interval in ms (100..86400000)";
    // With no port to show, the place is the bare index, without the brackets the other rows
    // expect.
    QTest::newRow("no port") << Config(kBroker, R"([{"sensors": [{"address": 1, "tag": "a"}]}])")
                             << "lines[0].port: missing";
    // "#" is MQTT's wildcard for all remaining levels, which a topic being published to may not
    // contain.
    QTest::newRow("topic prefix with a wildcard")
        << Config(kBroker, kLines, R"("topic_prefix": "site/#", )") << "topic_prefix: \"site/#\"";
    QTest::newRow("queue limit too small")
        << Config(kBroker, kLines, R"("queue": {"max_readings": 10}, )")
        << "queue.max_readings: 10 is not a queue limit (1000..100000000)";
}

void TestGatewayConfig::badFilesNameThePlace() {
    QFETCH(QByteArray, json);
    QFETCH(QString, error);
    const ConfigResult result = ParseGatewayConfig(json);
    QVERIFY(!result.config);
    // The column holds only a fragment, so a message may say more before or after it. The place
    // and the offending value are what each row pins down.
    QVERIFY2(result.error.contains(error), qPrintable(result.error));
}

void TestGatewayConfig::credentialsNeedAPrivateFile_data() {
    QTest::addColumn<QByteArray>("broker");
    QTest::addColumn<bool>("readableByOthers");
    QTest::addColumn<bool>("accepted");

    const QByteArray password = R"({"host": "b", "username": "u", "password": "p"})";
    // The files named here are never created. Naming a client key is enough for the config to need
    // a private file.
    const QByteArray key =
        R"({"host": "b", "tls": {"ca_file": "ca", "cert_file": "c", "key_file": "k"}})";
    QTest::newRow("password, private file") << password << false << true;
    QTest::newRow("password, readable by others") << password << true << false;
    QTest::newRow("client key, readable by others") << key << true << false;
    // Open permissions alone are no reason to refuse: the same mode that fails the two rows above
    // passes when there is nothing to keep secret.
    QTest::newRow("no credentials, readable by others") << kBroker << true << true;
}

void TestGatewayConfig::credentialsNeedAPrivateFile() {
    QFETCH(QByteArray, broker);
    QFETCH(bool, readableByOthers);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gateway.json"));
    QVERIFY(WriteFile(path, Config(broker, kLines), readableByOthers ? kEveryone : kOwnerOnly));
    const ConfigResult result = LoadGatewayConfig(path);
    QCOMPARE(bool(result.config), accepted);
    // A refusal must also be for the right reason, otherwise a parse error in the row's JSON would
    // pass as a permission refusal.
    if (!accepted)
        QVERIFY2(result.error.contains(QStringLiteral("every user may read it")),
                 qPrintable(result.error));
}

void TestGatewayConfig::theProgramRefusesABadFileWithStatus2() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("gateway.json"));
    // The file is private, so the address 300 is the only thing left for the program to refuse.
    QVERIFY(WriteFile(
        path, Config(kBroker, R"([{"port": "p", "sensors": [{"address": 300, "tag": "a"}]}])"),
        kOwnerOnly));
    QProcess gateway;
    gateway.start(QStringLiteral(KV_GATEWAY_PATH), {QStringLiteral("--config"), path});
    // This is false if the program could not be started as well as if it is still running after 30
    // seconds, so a gateway that accepted the file and kept running fails here.
    QVERIFY(gateway.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(gateway.exitStatus(), QProcess::NormalExit);
    QCOMPARE(gateway.exitCode(), 2);
    const QString error = QString::fromUtf8(gateway.readAllStandardError());
    // On stderr the message starts with the path of the file, followed by the same place that the
    // parser reports.
    QVERIFY2(error.contains(path + QStringLiteral(": lines[0] (p): sensors[0].address: 300")),
             qPrintable(error));

    // The same QProcess can be started again because the first run has finished. The file
    // missing.json was never written, so this run covers a config that cannot be read at all, with
    // the same exit status.
    gateway.start(QStringLiteral(KV_GATEWAY_PATH),
                  {QStringLiteral("--config"), dir.filePath(QStringLiteral("missing.json"))});
    QVERIFY(gateway.waitForFinished(30000));
    QCOMPARE(gateway.exitCode(), 2);
    QVERIFY(gateway.readAllStandardError().contains("cannot be read"));
}

// No test needs a window, so this main makes a QCoreApplication and runs without a display. The
// moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestGatewayConfig)
#include "tst_gatewayconfig.moc"
