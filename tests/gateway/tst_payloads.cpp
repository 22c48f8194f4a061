// What a subscriber gets for one poll: the documented fields, the sensor's two decimals as
// they are (negative ones too), and a missed poll with its reason and no values.
#include "gateway/payloads.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

class TestPayloads : public QObject {
    Q_OBJECT

private slots:
    void aPollAsJson_data();
    void aPollAsJson();
};

void TestPayloads::aPollAsJson_data() {
    // The outcome travels through the table as an int and is cast back to Outcome when the poll is
    // built.
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("withReading");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("clean, negative values")
        << int(Outcome::Ok) << true
        << QByteArray(R"({"tag":"cold-room","line":"/dev/ttyUSB0","address":7,)"
                      R"("time":"2026-12-18T04:10:01.250+01:00","status":"ok",)"
                      R"("temperature":-18.05,"humidity":85.40,"temperature_offset":-0.05,)"
                      R"("humidity_offset":1.20})");
    QTest::newRow("no reply")
        << int(Outcome::NoReply) << false
        << QByteArray(R"({"tag":"cold-room","line":"/dev/ttyUSB0","address":7,)"
                      R"("time":"2026-12-18T04:10:01.250+01:00","status":"no reply",)"
                      R"("temperature":null,"humidity":null,"temperature_offset":null,)"
                      R"("humidity_offset":null})");
    // The status depends on more than the outcome: Ok without a reading is reported as "garbled",
    // never as "ok" with null values.
    QTest::newRow("a clean frame that is not five registers")
        << int(Outcome::Ok) << false
        << QByteArray(R"({"tag":"cold-room","line":"/dev/ttyUSB0","address":7,)"
                      R"("time":"2026-12-18T04:10:01.250+01:00","status":"garbled",)"
                      R"("temperature":null,"humidity":null,"temperature_offset":null,)"
                      R"("humidity_offset":null})");
}

void TestPayloads::aPollAsJson() {
    QFETCH(int, outcome);
    QFETCH(bool, withReading);
    QFETCH(QByteArray, expected);
    PolledReading poll;
    // A fixed offset of 3600 seconds gives +01:00 whatever the time zone of the machine, and the
    // 250 milliseconds appear as .250.
    poll.time = QDateTime(QDate(2026, 12, 18), QTime(4, 10, 1, 250), QTimeZone(3600));
    poll.address = 7;
    poll.baud = 9600;
    poll.verdict.outcome = Outcome(outcome);
    // Values are whole hundredths: -1805 becomes -18.05 and 8540 becomes 85.40. The -5 is the
    // delicate one, since its whole part is zero and the sign must still appear in -0.05. Without
    // a reading the four values stay null.
    if (withReading)
        poll.reading = SensorReading{-1805, 8540, -5, 120, 9600};
    const QByteArray payload =
        ReadingPayload(QStringLiteral("cold-room"), QStringLiteral("/dev/ttyUSB0"), poll);
    // Compared byte for byte, which fixes the order of fields and the trailing zero of 85.40.
    // Comparing parsed numbers would not notice 85.4.
    QCOMPARE(payload, expected);
    QJsonParseError error;
    QJsonDocument::fromJson(payload, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

QTEST_GUILESS_MAIN(TestPayloads)
#include "tst_payloads.moc"
