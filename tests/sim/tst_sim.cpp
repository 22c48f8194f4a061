// The simulated sensor, driven over real pseudo-terminals with QSerialPort, plus an
// independent Modbus master (mbpoll) as a cross-check of its framing and CRC.

#include "tests/assistant_support/simsensor.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Path of the simulator binary, taken from the KV_SIM_PATH macro. initTestCase checks it before
// any test tries to start it.
const QString kSimPath = QStringLiteral(KV_SIM_PATH);

// The reply of the default sensor (--steady: 25.00 °C, 60.00 %Rh, no offsets, 9600 baud) to
// the tool's poll 01 03 00 00 00 05 85 C9 00.
const QByteArray kPoll = QByteArray::fromHex("01 03 00 00 00 05 85 C9 00");
// Fifteen bytes: address 01, function 03, byte count 0A, five big-endian registers, then the CRC.
// 09 C4 is 2500 (25.00 °C), 17 70 is 6000 (60.00 %), two zero offsets follow, and 25 80 is 9600,
// the baud rate.
const QByteArray kPollReply = QByteArray::fromHex("01 03 0A 09 C4 17 70 00 00 00 00 25 80 BC 41");
// FA is 250, the address each sensor on the line answers at; the query reads one register starting
// at register 0.
const QByteArray kAddressQuery = QByteArray::fromHex("FA 03 00 00 00 01 91 81");
// The sensor names itself twice: in the first byte of the frame and as the register value 00 01.
// Any other sensor's reply differs in both places and in the CRC.
const QByteArray kAddressReply = QByteArray::fromHex("01 03 02 00 01 79 84");
// Arguments for a line with three sensors at 3, 7 and 12. Their address bits overlap little, so
// replies sent at the same time give a frame that matches none of them.
const QStringList kThreeSensors{QStringLiteral("--steady"), QStringLiteral("--address"),
                                QStringLiteral("3,7,12")};

// fromHex skips characters that are not hex digits, so frames can be written with spaces between
// the bytes.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// Comparisons go through this text form so that a failing QCOMPARE prints both frames as spaced
// hex instead of raw bytes.
QString show(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Written out here rather than taken from the codec, so the two cannot share a mistake.
QByteArray withCrc(QByteArray frame) {
    // The Modbus RTU CRC-16: it starts at FFFF, takes each byte in at the low end and shifts
    // right, applying A001 whenever a 1 falls out.
    quint16 crc = 0xFFFF;
    for (char c : std::as_const(frame)) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001)
                            : static_cast<quint16>(crc >> 1);
    }
    // The low byte goes first, unlike the register values, which are sent high byte first. For 01
    // 03 02 00 01 the CRC is 8479 hex, so the frame ends in 79 84.
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// Opens the port at 8N1 without flow control. The baud rate matters even on a pseudo-terminal: the
// simulator paces its replies by it and stays silent, or garbles, when it is not the rate the
// sensor serves at.
bool openPort(QSerialPort& port, const QString& path, qint32 baud = 9600) {
    port.setPortName(path);
    port.setBaudRate(baud);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    return port.open(QIODevice::ReadWrite);
}

// Reads until `count` bytes have come or the time is up.
QByteArray readBytes(QSerialPort& port, int count, int timeoutMs = 5000) {
    // Returns fewer bytes than asked for when the time runs out, so callers have to check the size
    // or compare the whole content. A count of 0 returns at once without reading anything.
    QByteArray data;
    QDeadlineTimer deadline(timeoutMs);
    while (data.size() < count && !deadline.hasExpired()) {
        // waitForReadyRead waits for new data, so calling it while bytes are already buffered
        // could stall until the deadline. The wait is kept at 1 ms or more because the deadline
        // may pass between the loop's check and this call.
        if (port.bytesAvailable() == 0)
            port.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        // Takes no more than is still wanted. Surplus bytes stay in the port's buffer, where a
        // following readFor finds them; that is how the tests notice a reply that is too long.
        data += port.read(count - data.size());
    }
    return data;
}

// Whatever arrives within a quiet period: used to show that nothing more came.
QByteArray readFor(QSerialPort& port, int ms) {
    // Always uses up the whole period, even after bytes have come. It also returns what an earlier
    // readBytes left in the buffer, so an empty result means that nothing was left over and
    // nothing new arrived.
    QByteArray data;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // The clock can pass the limit between the loop's check and this line. The lower bound of
        // 1 keeps the argument from becoming -1, which Qt takes as a wait without end.
        port.waitForReadyRead(static_cast<int>(std::max<qint64>(ms - timer.elapsed(), 1)));
        data += port.readAll();
    }
    return data;
}

// One request and its reply. It returns as soon as replyLength bytes are there, or with fewer
// after the 5 s of readBytes; a caller that expects silence and still passes a length therefore
// waits out those 5 s.
QByteArray transact(QSerialPort& port, const QByteArray& request, int replyLength) {
    port.write(request);
    port.waitForBytesWritten(5000);
    return readBytes(port, replyLength);
}

// Temperature and humidity in hundredths, read with the tool's poll at `address`; nothing when
// no clean reply came.
std::optional<std::pair<int, int>> readings(QSerialPort& port, quint8 address = 1) {
    // The poll without its trailing 00: function 3, start register 0, five registers. The CRC has
    // to be worked out per address because the address is part of what it covers.
    QByteArray request(1, static_cast<char>(address));
    const QByteArray reply = transact(port, withCrc(request + hex("03 00 00 00 05")), 15);
    // Three header bytes, five registers of two bytes and two CRC bytes make 15. The CRC is
    // checked by recomputing it over the first 13 bytes and comparing the whole frame.
    if (reply.size() != 15 || withCrc(reply.left(13)) != reply)
        return std::nullopt;
    // The bytes go through quint8 first, since a plain char such as C4 may be negative and its
    // sign bits would overwrite the high byte. The result is then read as signed 16 bits, so FF 9C
    // gives -100.
    auto word = [&](int at) {
        return static_cast<int>(static_cast<qint16>(static_cast<quint8>(reply[at]) << 8 |
                                                    static_cast<quint8>(reply[at + 1])));
    };
    // Register 0 (temperature) starts at byte 3, right after the header, and register 1 (humidity)
    // at byte 5.
    return std::pair<int, int>(word(3), word(5));
}

// The byte counts at which the reads of a raw reader of the pty ended, from writing the request
// until `total` bytes have come: each is where one delivery ended (or several, when the reader
// was slow and found more than one waiting).
QList<int> readBoundaries(const QString& path, speed_t speed, const QByteArray& request,
                          int total) {
    // Works on the descriptor directly, because QSerialPort gathers input in a buffer of its own
    // and would hide where one delivery ended. The entries are running totals: reads of 14 and
    // then 1 byte give 14, 15.
    QList<int> boundaries;
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. O_NONBLOCK
    // keeps a read from hanging when there is nothing to take, so the deadline below stays in
    // force.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return boundaries;
    // The current settings are fetched first and then changed. Raw mode is needed because a
    // terminal otherwise holds input back until a newline, echoes it and translates some
    // characters, which would spoil both the bytes and the chunk sizes.
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    tcsetattr(fd, TCSANOW, &tio);
    // Reading starts only when the whole request went out in one write. Otherwise the list stays
    // empty, which the caller treats as a failure.
    if (::write(fd, request.constData(), static_cast<size_t>(request.size())) == request.size()) {
        QDeadlineTimer deadline(10000);
        int got = 0;
        while (got < total && !deadline.hasExpired()) {
            pollfd in{fd, POLLIN, 0};
            // Polls in slices of 100 ms so that the 10 s deadline is looked at regularly even when
            // no bytes come.
            if (::poll(&in, 1, 100) <= 0)
                continue;
            char buffer[4096];
            // The buffer is far larger than the longest reply asked for here (35 bytes), so a read
            // ends because the waiting data ended and not because the buffer was full.
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                got += static_cast<int>(n);
                boundaries.append(got);
            }
        }
    }
    ::close(fd);
    return boundaries;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and a slot ending in _data
// supplies the rows for the slot of the same name. Each test starts a simulator process of its
// own, so an address, offset, rate or fault set in one test cannot reach the next.
class TestSim : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void calibrationChangesNextRead();
    void addressChange();
    void readingsDrift();
    void settles();
    void noiseHasItsDeviation();
    void pacing_data();
    void pacing();
    void delivery_data();
    void delivery();
    void faults_data();
    void faults();
    void sendAndFlood();
    void randomBytesDoNotUpsetIt();
    void logsRequestsAndReplies();
    void badCommands_data();
    void badCommands();
    void badOptions_data();
    void badOptions();
    void baudWrite_data();
    void baudWrite();
    void servesOneRate_data();
    void servesOneRate();
    void severalSensors_data();
    void severalSensors();
    void writeAt250ReachesEverySensor();
    void keptOffsets();
    void biasAndTauPerSensor();
    void refusedOwnWrites();
    void ratesPerSensor_data();
    void ratesPerSensor();
    void turnaroundsPerSensor();
    void commandsPickSensors_data();
    void commandsPickSensors();
    void vanishGivesPortError();
    void returnsAfterVanish();
    void linkSurvivesReopenAndEnds_data();
    void linkSurvivesReopenAndEnds();
    void independentMaster();
};

void TestSim::initTestCase() {
    // A wrong path fails here, with the path in the message, and Qt Test then skips the remaining
    // tests instead of letting each one fail on its own start.
    QVERIFY2(QFileInfo(kSimPath).isExecutable(), qPrintable(kSimPath));
}

void TestSim::replies_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // The CRC is complete after eight bytes, so the ninth byte, 00, is left on the line in front
    // of the next request. The sensor has to pass over it.
    QTest::newRow("poll with trailing 00") << kPoll << kPollReply;
    QTest::newRow("address query answered from own address") << kAddressQuery << kAddressReply;
    // 00 7B is 123, a temperature offset of 1.23. Only the address and the CRC differ between
    // request and echo: the sensor replaces 250 with its own address, 1.
    QTest::newRow("parameter write at 250 echoed from own address")
        << hex("FA 06 0A 00 00 7B DF BA") << hex("01 06 0A 00 00 7B CA 31");
    QTest::newRow("registers 2..4")
        << hex("01 03 00 02 00 03 A4 0B") << hex("01 03 06 00 00 00 00 25 80 3A 45");
    // Start 3 with a count of 5 reaches register 7, beyond the last one. An exception reply is the
    // function with its top bit set (03 becomes 83), one code byte and the CRC: five bytes.
    QTest::newRow("read past register 4: exception 02")
        << hex("01 03 00 03 00 05 75 C9") << hex("01 83 02 C0 F1");
    QTest::newRow("read of 0 registers: exception 03")
        << hex("01 03 00 00 00 00 45 CA") << hex("01 83 03 01 31");
    QTest::newRow("function 4: exception 01")
        << hex("01 04 00 00 00 01 31 CA") << hex("01 84 01 82 C0");
    QTest::newRow("write to 0A06: exception 02")
        << hex("01 06 0A 06 00 01 AB D3") << hex("01 86 02 C3 A1");
    // 04 D2 is 1234. The register exists, so the answer is exception 03 for the value, not 02 for
    // the address as in the row above.
    QTest::newRow("baud rate 1234: exception 03")
        << hex("01 06 0A 04 04 D2 49 4E") << hex("01 86 03 02 61");
    // The garbage ends in 00 03, which could itself be the start of a request. The sensor must not
    // lose the real poll that follows directly in the same burst.
    QTest::newRow("garbage before a poll") << hex("AA 55 FF 00 03") + kPoll << kPollReply;
    // Thirty bytes are expected, in order. The first poll's trailing 00 lies between the two
    // requests, so the second one starts off the frame boundary.
    QTest::newRow("two polls in one burst") << kPoll + kPoll << kPollReply + kPollReply;
    // A well-formed request with a valid CRC; the address, 2, is the one reason for the silence.
    QTest::newRow("another device's address: silence")
        << hex("02 03 00 00 00 05 85 FA 00") << QByteArray();
    // Address 0 is the Modbus broadcast, which no device answers. Only the silence is checked
    // here, not whether the offset was taken.
    QTest::newRow("broadcast write: silence") << withCrc(hex("00 06 0A 00 00 7B")) << QByteArray();
    // The poll's proper CRC is 85 C9; its last byte is raised by one here.
    QTest::newRow("bad CRC: silence") << hex("01 03 00 00 00 05 85 CA 00") << QByteArray();
    QTest::newRow("lone trailing byte: silence") << hex("00") << QByteArray();
}

// Every row is followed by an address query: its reply must come next and alone, which also
// shows that a silent row really sent nothing.
void TestSim::replies() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    // A fresh simulator per row, so the offset written by one row does not show in the poll
    // replies of the others.
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY2(openPort(port, sim.port()), qPrintable(port.errorString()));

    port.write(request);
    port.waitForBytesWritten(5000);
    // For a silent row the expected size is 0 and readBytes returns at once. The address query
    // then follows directly, and any reply to the first request would turn up in front of the
    // query's answer.
    QCOMPARE(show(readBytes(port, static_cast<int>(reply.size()))), show(reply));
    QCOMPARE(show(transact(port, kAddressQuery, static_cast<int>(kAddressReply.size()))),
             show(kAddressReply));
    // Covers what the two exact reads cannot see: bytes that come after the last expected one.
    QCOMPARE(show(readFor(port, 150)), QString());
}

void TestSim::calibrationChangesNextRead() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // The tool's writes: temperature offset 1.23, humidity offset -1, baud rate 4800.
    const QByteArray writes[] = {hex("FA 06 0A 00 00 7B DF BA"), hex("FA 06 0A 02 FF 9C 7F C0"),
                                 withCrc(hex("FA 06 0A 04 12 C0"))};
    for (const QByteArray& write : writes) {
        // The expected echo is the write with address 1 in place of 250. Since the address is
        // covered by the CRC, only the first six bytes are kept and the CRC is worked out anew.
        QByteArray echo = write.left(6);
        echo[0] = 1;
        QCOMPARE(show(transact(port, write, 8)), show(withCrc(echo)));
    }
    // Calibrated readings: 25.00 + 1.23 and 60.00 - 1.00; offsets signed; baud 4800, at which
    // the sensor now serves.
    port.setBaudRate(4800);
    // The payload in order: 0A 3F is 2623, 17 0C is 5900, 00 7B is 123, FF 9C is -100 and 12 C0 is
    // 4800. The poll works only after the port has followed the sensor to 4800.
    QCOMPARE(show(transact(port, kPoll, 15)),
             show(hex("01 03 0A 0A 3F 17 0C 00 7B FF 9C 12 C0 85 4D")));
    // The status line prints registers as unsigned numbers, so the humidity offset of -100 appears
    // as 65536 - 100 = 65436.
    QCOMPARE(sim.command(QStringLiteral("status")),
             QStringLiteral("ok status address 1 registers 2623 5900 123 65436 4800 fault none"));
}

void TestSim::addressChange() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // The echo still comes from the old address; the sensor listens on the new one after.
    QCOMPARE(show(transact(port, hex("01 06 0B 00 00 05 4B ED"), 8)),
             show(hex("01 06 0B 00 00 05 4B ED")));
    // Address 5 now stands at the front of the reply while the readings are the same as before:
    // the change moves the sensor and leaves its registers alone.
    QCOMPARE(show(transact(port, hex("05 03 00 00 00 05 84 4D 00"), 15)),
             show(hex("05 03 0A 09 C4 17 70 00 00 00 00 25 80 B2 C5")));
    // Asked at 250, the sensor gives the new address both as sender and as register value.
    QCOMPARE(show(transact(port, kAddressQuery, 7)), show(hex("05 03 02 00 05 89 87")));
    port.write(kPoll);
    // The poll just written went to address 1, where nobody listens any more, so the whole 300 ms
    // must stay quiet.
    QCOMPARE(show(readFor(port, 300)), QString());

    // F8 is 248, one above the highest address a sensor accepts. It is refused with exception 03,
    // and the refusal still comes from address 5.
    QCOMPARE(show(transact(port, withCrc(hex("05 06 0B 00 00 F8")), 5)),
             show(withCrc(hex("05 86 03"))));
    // The command changes the address from outside the line, without a Modbus write; the query
    // that follows shows that both ways set the same address.
    QCOMPARE(sim.command(QStringLiteral("set address 9")), QStringLiteral("ok set address 9"));
    QCOMPARE(show(transact(port, kAddressQuery, 7)), show(withCrc(hex("09 03 02 00 09"))));
}

void TestSim::readingsDrift() {
    SimSensor sim(kSimPath);
    // The empty list leaves out --steady, which is what holds the readings still in most of the
    // other tests.
    QVERIFY(sim.start({}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // A reply that is short or fails its CRC gives -1, -1. That value differs from the first
    // reading, so it ends the wait below, and the range check after it then fails.
    auto registers = [&]() {
        const QByteArray reply = transact(port, kPoll, 15);
        if (reply.size() != 15 || withCrc(reply.left(13)) != reply)
            return std::pair<int, int>(-1, -1);
        auto word = [&](int at) {
            return static_cast<quint8>(reply[at]) << 8 | static_cast<quint8>(reply[at + 1]);
        };
        return std::pair<int, int>(word(3), word(5));
    };
    const auto first = registers();
    // The allowed band is 1.00 °C either side of 25.00, and 3.50 % either side of 60.00 for the
    // humidity on the next line.
    QVERIFY(first.first >= 2400 && first.first <= 2600);
    QVERIFY(first.second >= 5650 && first.second <= 6350);
    // The readings move once a second: within a few seconds the temperature must change.
    std::pair<int, int> later;
    // The assignment sits inside the condition so that `later` keeps the very reading that ended
    // the wait. The extra parentheses keep the whole expression as one macro argument.
    QTRY_VERIFY_WITH_TIMEOUT((later = registers()).first != first.first, 15000);
    QVERIFY(later.first >= 2400 && later.first <= 2600);
}

// "set temp" and "set hum" move the true values exponentially with --tau, seen once a second:
// every reading lies between the curve at the earliest and at the latest time its measuring
// cycle can have begun since the command, so it is 63 % of the way after tau, and it ends at
// the new value. Temperature rises while humidity falls.
void TestSim::settles() {
    const double tau = 4.0;
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--tau"), QString::number(tau)}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // One clock for all the times below, so that they can be subtracted from each other.
    QElapsedTimer clock;
    clock.start();
    // Taken before the first command is sent, so neither change can have begun earlier than this
    // moment.
    const double written = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    QCOMPARE(sim.command(QStringLiteral("set temp 35")), QStringLiteral("ok set temp 35"));
    QCOMPARE(sim.command(QStringLiteral("set hum 40")), QStringLiteral("ok set hum 40"));
    // Taken after both acknowledgements, so both changes have begun by now. The true start lies
    // somewhere between `written` and this time, and the check below allows for the whole span.
    const double acknowledged = static_cast<double>(clock.nsecsElapsed()) / 1e9;

    // Start and end value in hundredths, the unit in which readings() returns them.
    struct Course {
        const char* name;
        double from, to;
    };
    const Course courses[] = {{"temperature", 2500, 3500}, {"humidity", 6000, 4000}};
    // What is left of the step shrinks by the factor e every tau. After 4 s the temperature is
    // 3500 - 1000 × 0.368 = 3132 and the humidity 4000 + 2000 × 0.368 = 4736. A negative time
    // counts as 0, the value before the step.
    auto curve = [&](const Course& c, double t) {
        return c.to + (c.from - c.to) * std::exp(-std::max(t, 0.0) / tau);
    };
    std::pair<int, int> last;
    int checked = 0;
    for (;;) {
        // The time is noted on both sides of the request, because the moment at which the sensor
        // took its reading is known only to lie before `received`.
        const double sent = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const auto values = readings(port);
        const double received = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        QVERIFY(values);
        last = *values;
        // The cycle began at most a second before the request reached the sensor.
        const double earliest = sent - acknowledged - 1.0;
        // The longest time that can have passed since the change: from before the command was sent
        // until after the reply had come.
        const double latest = received - written;
        const int read[] = {values->first, values->second};
        for (int i = 0; i < 2; ++i) {
            // The two ends of the curve bracket the reading, but which one is larger depends on
            // the direction: temperature rises and humidity falls. That is why the check takes
            // their min and max. One hundredth is allowed on each side for rounding.
            const double a = curve(courses[i], earliest);
            const double b = curve(courses[i], latest);
            QVERIFY2(read[i] >= std::min(a, b) - 1 && read[i] <= std::max(a, b) + 1,
                     qPrintable(QStringLiteral("%1 %2 at %3..%4 s, expected %5..%6")
                                    .arg(QLatin1String(courses[i].name))
                                    .arg(read[i])
                                    .arg(earliest, 0, 'f', 2)
                                    .arg(latest, 0, 'f', 2)
                                    .arg(std::min(a, b), 0, 'f', 1)
                                    .arg(std::max(a, b), 0, 'f', 1)));
        }
        ++checked;
        // Stops once even the earliest possible time is past 20 s, so that the last reading is
        // certain to be nearly settled.
        if (earliest > 5 * tau)
            break;
        // Shorter than the measuring cycle of one second, so a cycle is normally seen several
        // times and at different distances from its start.
        QTest::qWait(200);
    }
    qInfo("%d readings on the curve; the last %d and %d", checked, last.first, last.second);
    // Five time constants on, less than 1 % of the step remains.
    QVERIFY(std::abs(last.first - 3500) <= 10);
    // After five time constants 0.67 % of the step is left: about 7 hundredths of the
    // temperature's 1000 and 13 of the humidity's 2000. The limits of 10 and 20 are 1 % of each
    // step.
    QVERIFY(std::abs(last.second - 4000) <= 20);
}

// Six sensors, each with noise of its own: their readings over a few seconds scatter about the
// true values with the deviations given, temperature and humidity each with its own.
void TestSim::noiseHasItsDeviation() {
    const double temperatureSd = 0.1;
    const double humiditySd = 0.5;
    // The fixed seed is meant to give the sensors' noise the same sequence in each run, so that
    // the statistical bounds below do not fail by chance now and then.
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--steady"), QStringLiteral("--address"),
                   QStringLiteral("1,2,3,4,5,6"), QStringLiteral("--noise-temp"),
                   QString::number(temperatureSd), QStringLiteral("--noise-hum"),
                   QString::number(humiditySd), QStringLiteral("--seed"), QStringLiteral("4627")}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    QList<double> temperatures;
    QList<double> humidities;
    // Counts the rounds in which at least two of the six sensors gave different temperatures. If
    // they shared one noise value, each round would hold a single one.
    int roundsWithDifferences = 0;
    for (int round = 0; round < 6; ++round) {
        QSet<int> seen;
        for (quint8 address = 1; address <= 6; ++address) {
            const auto values = readings(port, address);
            QVERIFY(values);
            // Back from hundredths to degrees and percent, so that the spreads can be compared
            // with the deviations given on the command line.
            temperatures << values->first / 100.0;
            humidities << values->second / 100.0;
            seen << values->first;
        }
        // The comparison counts as 0 or 1. Only the temperatures are put into the set.
        roundsWithDifferences += seen.size() > 1;
        // Slightly longer than the measuring cycle, so each round reads new values. Repeated ones
        // would make the 36 readings count for fewer.
        QTest::qWait(1200); // the next measuring cycle
    }
    // Sample deviation with n - 1 in the divisor, since the mean comes from the same values. It
    // needs at least two values; here it gets 36.
    auto meanAndSd = [](const QList<double>& values) {
        double sum = 0;
        for (double v : values)
            sum += v;
        const double mean = sum / static_cast<double>(values.size());
        double squares = 0;
        for (double v : values)
            squares += (v - mean) * (v - mean);
        return std::pair<double, double>(
            mean, std::sqrt(squares / static_cast<double>(values.size() - 1)));
    };
    const auto [temperatureMean, temperatureSpread] = meanAndSd(temperatures);
    const auto [humidityMean, humiditySpread] = meanAndSd(humidities);
    qInfo("%lld readings: temperature %.3f sd %.3f, humidity %.3f sd %.3f",
          static_cast<long long>(temperatures.size()), temperatureMean, temperatureSpread,
          humidityMean, humiditySpread);
    QCOMPARE(roundsWithDifferences, 6); // the sensors do not share their noise
    // 36 readings estimate a deviation to about 12 %; the bounds are 3 of those off.
    QVERIFY(temperatureSpread > 0.6 * temperatureSd && temperatureSpread < 1.5 * temperatureSd);
    // With a deviation of 0.5 the spread has to lie between 0.3 and 0.75.
    QVERIFY(humiditySpread > 0.6 * humiditySd && humiditySpread < 1.5 * humiditySd);
    // The mean of 36 readings scatters by a sixth of the single deviation, as 6 is the root of 36.
    // Four of those allow 0.067 °C here and 0.33 % for the humidity on the next line.
    QVERIFY(std::abs(temperatureMean - 25.0) < 4 * temperatureSd / 6);
    QVERIFY(std::abs(humidityMean - 60.0) < 4 * humiditySd / 6);
}

void TestSim::pacing_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<qint32>("baud");
    QTest::addColumn<int>("lowerBoundMs");

    // 15 bytes of 10 bits each, plus the 2 ms turnaround. The same reply at every rate: the
    // sensor answers at whatever rate the port is set to.
    const QStringList anyRate{QStringLiteral("--steady"), QStringLiteral("--any-rate")};
    // 15 bytes × 10 bits / 9600 is 15.6 ms, and 2 ms of turnaround come on top. The bound is set
    // well below that, yet high enough to catch a reply sent without pacing.
    QTest::newRow("9600 baud, 17.6 ms expected")
        << QStringList{QStringLiteral("--steady")} << 9600 << 10;
    QTest::newRow("2400 baud, 64.5 ms expected") << anyRate << 2400 << 40;
    QTest::newRow("19200 baud, 9.8 ms expected") << anyRate << 19200 << 5;
    // A bound of 0 cannot fail, so this row checks just that the reply's content is the same
    // without pacing.
    QTest::newRow("no pacing, turnaround 0")
        << QStringList{QStringLiteral("--steady"), QStringLiteral("--no-pacing"),
                       QStringLiteral("--turnaround"), QStringLiteral("0")}
        << 9600 << 0;
}

// A lower bound only: a loaded machine can make a reply slower, never faster.
void TestSim::pacing() {
    QFETCH(QStringList, args);
    QFETCH(qint32, baud);
    QFETCH(int, lowerBoundMs);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(args));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port(), baud));

    // Started before the request is written. The time therefore includes the request's own way and
    // can only come out longer than the reply took, which suits a lower bound.
    QElapsedTimer timer;
    timer.start();
    const QByteArray reply = transact(port, kPoll, 15);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QCOMPARE(show(reply), show(kPollReply));
    qInfo("15-byte reply at %d baud took %.1f ms", baud, ms);
    QVERIFY2(ms >= lowerBoundMs, qPrintable(QString::number(ms)));
}

void TestSim::delivery_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("speed");
    // Running totals, in the same form in which readBoundaries returns them: 14, 15 stands for a
    // chunk of 14 bytes followed by one of 1.
    QTest::addColumn<QList<int>>("chunkEnds"); // where the model's deliveries end
    QTest::addColumn<int>("lowerBoundMs");     // the last delivery's time + 2 ms turnaround

    const QString steady = QStringLiteral("--steady");
    const QString option = QStringLiteral("--delivery");
    const QString anyRate = QStringLiteral("--any-rate");
    // The 15th byte does not fill the FIFO to its trigger again, so it waits for four idle
    // character times: (15 + 4) × 10 / 2400 is 79 ms.
    QTest::newRow("fifo, 15 bytes: 14 at the trigger, 1 at the timeout")
        << QStringList{steady, anyRate, option, QStringLiteral("fifo")} << QString() << int(B2400)
        << QList<int>{14, 15} << 75; // 15 bytes and 4 idle at 2400: 79 ms
    // Twenty bytes of noise and the 15 of the reply go out as one run of 35. Two full triggers
    // give 14 and 28; the remaining 7 bytes come at the timeout.
    QTest::newRow("fifo, 35 bytes behind noise: 14, 14, 7")
        << QStringList{steady, option, QStringLiteral("fifo")} << QStringLiteral("fault noise 20")
        << int(B9600) << QList<int>{14, 28, 35} << 40; // 35 + 4 at 9600: 42.6 ms
    // A byte takes 1.04 ms. The last one is there after 15.6 ms, before the timer started by the
    // first byte runs out at about 17 ms, so nothing is split off. The mode is set by command
    // here, not by option.
    QTest::newRow("usb16 at 9600: the whole reply in one chunk")
        << QStringList{steady} << QStringLiteral("delivery usb16") << int(B9600) << QList<int>{15}
        << 17; // the timer from the first byte: 1 + 16 ms
    // A byte takes 4.17 ms. The first starts a timer that ends at 20.2 ms, by when bytes 2 to 4
    // have come; the 5th, at 20.8 ms, starts the next one. This repeats up to byte 13, whose chunk
    // holds the last three.
    QTest::newRow("usb16 at 2400: 4 bytes per 16 ms")
        << QStringList{steady, anyRate} << QStringLiteral("delivery usb16") << int(B2400)
        << QList<int>{4, 8, 12, 15} << 68; // the 13th byte at 54 ms + 16
    // A byte takes 0.52 ms. With the timer running from 0.52 to 1.52 ms the second byte still gets
    // in and the third, at 1.56 ms, does not. The 15th is left as a chunk of its own.
    QTest::newRow("usb1 at 19200: 2 bytes per ms")
        << QStringList{steady, anyRate, option, QStringLiteral("usb1")} << QString() << int(B19200)
        << QList<int>{2, 4, 6, 8, 10, 12, 14, 15} << 10; // the 15th byte at 7.8 ms + 1
}

// A reader may find several deliveries waiting at once, never part of one: every read must end
// where a delivery ends, and the last one at the end of the reply, not before the model lets it
// go (a lower bound only: a loaded machine can make it later, never earlier).
void TestSim::delivery() {
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(int, speed);
    QFETCH(QList<int>, chunkEnds);
    QFETCH(int, lowerBoundMs);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(args));
    // The commands set up the delivery mode or the fault before the poll is sent; waiting for the
    // acknowledgement makes sure that they are in force by then.
    if (!command.isEmpty())
        QCOMPARE(sim.command(command), QStringLiteral("ok ") + command);

    QElapsedTimer timer;
    timer.start();
    // The speed is one of the termios constants such as B2400, not a plain number, as it goes
    // straight to cfsetispeed. Reading stops at the last expected chunk end.
    const QList<int> reads =
        readBoundaries(sim.port(), static_cast<speed_t>(speed), kPoll, chunkEnds.last());
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    // An empty list means that the port could not be opened, the request was not written whole or
    // no byte came. It must be caught before last() is called on it below.
    QVERIFY(!reads.isEmpty());
    QVERIFY2(ms >= lowerBoundMs, qPrintable(QString::number(ms)));
    QCOMPARE(reads.last(), chunkEnds.last());
    // A slow reader may skip an end by taking two chunks in one read, so 28, 35 passes where 14,
    // 28, 35 is the model. A read that ended at byte 20 would mean a chunk was torn apart, and
    // fails.
    for (const int end : reads)
        QVERIFY2(chunkEnds.contains(end),
                 qPrintable(QStringLiteral("a read ended at byte %1").arg(end)));
}

void TestSim::faults_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("expected"); // the whole reply, or its end for noise
    // The number of bytes to wait for. It is longer than `expected` for the noise row, where the
    // leading bytes are not predictable.
    QTest::addColumn<int>("replyLength");
    QTest::addColumn<int>("lowerBoundMs");

    const QStringList steady{QStringLiteral("--steady")};
    // The proper CRC, BC 41, with every bit inverted: 43 BE. The 13 bytes before it are untouched.
    const QByteArray badCrc = hex("01 03 0A 09 C4 17 70 00 00 00 00 25 80 43 BE");
    QTest::newRow("silent") << steady << QStringLiteral("fault silent") << QByteArray() << 0 << 0;
    QTest::newRow("late 300") << steady << QStringLiteral("fault late 300") << kPollReply << 15
                              << 300;
    QTest::newRow("bad-crc") << steady << QStringLiteral("fault bad-crc") << badCrc << 15 << 0;
    // Five bytes of noise in front of the 15 of the reply make 20; only the reply at the end is
    // compared.
    QTest::newRow("noise 5") << steady << QStringLiteral("fault noise 5") << kPollReply << 20 << 0;
    // The sensor sends back the eight bytes of the request frame, without the poll's trailing 00,
    // and adds no reply of its own.
    QTest::newRow("echo") << steady << QStringLiteral("fault echo") << kPoll.left(8) << 8 << 0;
    QTest::newRow("truncate 5") << steady << QStringLiteral("fault truncate 5")
                                << kPollReply.left(5) << 5 << 0;
    QTest::newRow("exception 2") << steady << QStringLiteral("fault exception 2")
                                 << hex("01 83 02 C0 F1") << 5 << 0;
    // The same fault given on the command line: it is active from the start, so this row sends no
    // command.
    QTest::newRow("--fault bad-crc")
        << QStringList{QStringLiteral("--steady"), QStringLiteral("--fault"),
                       QStringLiteral("bad-crc")}
        << QString() << badCrc << 15 << 0;
    // As an option the fault's number is joined by a colon, while the command separates it by a
    // space.
    QTest::newRow("--fault late:300")
        << QStringList{QStringLiteral("--steady"), QStringLiteral("--fault"),
                       QStringLiteral("late:300")}
        << QString() << kPollReply << 15 << 300;
}

void TestSim::faults() {
    QFETCH(QStringList, args);
    QFETCH(QString, command);
    QFETCH(QByteArray, expected);
    QFETCH(int, replyLength);
    QFETCH(int, lowerBoundMs);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(args));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    if (!command.isEmpty())
        QCOMPARE(sim.command(command), QStringLiteral("ok ") + command);

    QElapsedTimer timer;
    timer.start();
    // For the silent fault the length is 0, so this returns once the request is written; the quiet
    // period further down is what proves the silence.
    const QByteArray reply = transact(port, kPoll, replyLength);
    const qint64 ms = timer.elapsed();
    QCOMPARE(reply.size(), replyLength);
    // right() takes the end of the reply, so that leading noise is left out. Where both lengths
    // are the same this compares the whole reply.
    QCOMPARE(show(reply.right(expected.size())), show(expected));
    QVERIFY2(ms >= lowerBoundMs, qPrintable(QString::number(ms)));
    QCOMPARE(show(readFor(port, 300)), QString()); // nothing after the faulty reply

    // Clearing the fault must bring the normal reply back at once: a fault changes what is sent,
    // not the sensor's state.
    QCOMPARE(sim.command(QStringLiteral("fault none")), QStringLiteral("ok fault none"));
    QCOMPARE(show(transact(port, kPoll, 15)), show(kPollReply));
}

void TestSim::sendAndFlood() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // Bytes pushed out without any request. The acknowledgement counts the bytes, not the digits:
    // 7 here.
    QCOMPARE(sim.command(QStringLiteral("send 01 03 02 00 01 79 84")), QStringLiteral("ok send 7"));
    QCOMPARE(show(readBytes(port, 7)), show(kAddressReply));
    // Hex digits are accepted without spaces and in either case.
    QCOMPARE(sim.command(QStringLiteral("send 0A0b")), QStringLiteral("ok send 2"));
    QCOMPARE(show(readBytes(port, 2)), QStringLiteral("0A 0B"));

    QCOMPARE(sim.command(QStringLiteral("flood 20000")), QStringLiteral("ok flood 20000"));
    // Asks for exactly the announced number, with 20 s in place of the usual 5 for so many bytes.
    // The quiet period on the next line then shows that not one more was sent.
    QCOMPARE(readBytes(port, 20000, 20000).size(), 20000);
    QCOMPARE(readFor(port, 200).size(), 0);
    // After the flood the sensor still answers a poll, and with unchanged registers.
    QCOMPARE(show(transact(port, kPoll, 15)), show(kPollReply));
}

// Whatever the line carries, the sensor must survive it and answer the next clean request.
void TestSim::randomBytesDoNotUpsetIt() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    QRandomGenerator random(4627); // fixed, so any chance frame in the noise is the same every run
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    for (char& c : noise)
        c = static_cast<char>(random.bounded(256));
    port.write(noise);
    // waitForBytesWritten returns after each chunk that leaves: wait until all of it has.
    QDeadlineTimer deadline(30000);
    while (port.bytesToWrite() > 0 && !deadline.hasExpired())
        port.waitForBytesWritten(1000);
    QCOMPARE(port.bytesToWrite(), 0);
    // Noise may contain something the sensor answers. Everything is read away until 300 ms pass in
    // silence; otherwise such a reply would stand in front of the poll's.
    while (!readFor(port, 300).isEmpty()) {
    }
    // Checked first, so that a simulator that ended shows as such and not merely as a poll without
    // an answer.
    QCOMPARE(sim.process().state(), QProcess::Running);
    // The exact reply also shows that the noise left no address, offset or rate changed, and that
    // a half frame at its end does not swallow the poll.
    QCOMPARE(show(transact(port, kPoll, 15)), show(kPollReply));
}

void TestSim::logsRequestsAndReplies() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    QCOMPARE(show(transact(port, kPoll, 15)), show(kPollReply));
    // The simulator is ended and waited for before its error output is read, so that the log is
    // complete.
    QCOMPARE(sim.command(QStringLiteral("quit")), QStringLiteral("ok quit"));
    QVERIFY(sim.process().waitForFinished(10000));
    const QString log = QString::fromUtf8(sim.process().readAllStandardError());
    // The request is logged with its ninth byte, and the reply must follow it directly, with no
    // line in between.
    const QString expected = QStringLiteral("rx 01 03 00 00 00 05 85 C9 00\n"
                                            "tx 01 03 0A 09 C4 17 70 00 00 00 00 25 80 BC 41\n");
    QVERIFY2(log.contains(expected), qPrintable(log));
}

// Each row breaks one rule of the command syntax or a value range: an unknown word, a number where
// none belongs or one that is lacking, or a value just outside what is allowed.
void TestSim::badCommands_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("unknown command") << QStringLiteral("dance");
    QTest::newRow("unknown fault") << QStringLiteral("fault wobble");
    QTest::newRow("late without time") << QStringLiteral("fault late");
    QTest::newRow("noise with text") << QStringLiteral("fault noise many");
    QTest::newRow("silent with number") << QStringLiteral("fault silent 3");
    QTest::newRow("flood of 0") << QStringLiteral("flood 0");
    QTest::newRow("send odd digits") << QStringLiteral("send 0");
    QTest::newRow("send non-hex") << QStringLiteral("send zz");
    QTest::newRow("address 0") << QStringLiteral("set address 0");
    QTest::newRow("address 250") << QStringLiteral("set address 250");
    QTest::newRow("temperature text") << QStringLiteral("set temp warm");
    QTest::newRow("humidity 150") << QStringLiteral("set hum 150");
    // The command is spelled correctly but does not fit the state: the line has not vanished, so
    // there is nothing to bring back.
    QTest::newRow("return while present") << QStringLiteral("return");
    QTest::newRow("unknown delivery") << QStringLiteral("delivery warp");
    QTest::newRow("keep-offsets maybe") << QStringLiteral("set keep-offsets maybe");
    // The exception code is sent as a single byte, so 255 is the largest that fits.
    QTest::newRow("exception 256") << QStringLiteral("fault exception 256");
}

// A bad command is refused with a message and changes nothing.
void TestSim::badCommands() {
    QFETCH(QString, command);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // A refusal is recognised by its first word; the text after it is free to change.
    const QString answer = sim.command(command);
    QVERIFY2(answer.startsWith(QStringLiteral("error ")), qPrintable(answer));
    // The unchanged reply proves that the refused command left no fault, address or reading
    // behind.
    QCOMPARE(show(transact(port, kPoll, 15)), show(kPollReply));
    QCOMPARE(show(readFor(port, 100)), QString());
}

void TestSim::badOptions_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("address 0") << QStringList{QStringLiteral("--address"), QStringLiteral("0")};
    QTest::newRow("address missing") << QStringList{QStringLiteral("--address")};
    QTest::newRow("unknown fault")
        << QStringList{QStringLiteral("--fault"), QStringLiteral("wobble")};
    QTest::newRow("turnaround text")
        << QStringList{QStringLiteral("--turnaround"), QStringLiteral("x")};
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")};
    QTest::newRow("unknown delivery")
        << QStringList{QStringLiteral("--delivery"), QStringLiteral("usb")};
    QTest::newRow("baud 1200") << QStringList{QStringLiteral("--baud"), QStringLiteral("1200")};
    QTest::newRow("baud 9601") << QStringList{QStringLiteral("--baud"), QStringLiteral("9601")};
    QTest::newRow("baud missing") << QStringList{QStringLiteral("--baud")};
    // Two sensors at one address could not be told apart, so the list must hold each address once.
    QTest::newRow("addresses repeated")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7,3")};
    QTest::newRow("addresses with an empty one")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,,7")};
    QTest::newRow("addresses ending in a comma")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,")};
    QTest::newRow("address 248 among others")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,248")};
    QTest::newRow("tau negative") << QStringList{QStringLiteral("--tau"), QStringLiteral("-1")};
    // A per-sensor option takes either one value for the whole line or one for each address. Three
    // values for two sensors, or two for three as in a later row, fit neither.
    QTest::newRow("tau for three sensors of two")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"), QStringLiteral("--tau"),
                       QStringLiteral("20,60,90")};
    QTest::newRow("bias-temp text")
        << QStringList{QStringLiteral("--bias-temp"), QStringLiteral("0.3,x")};
    QTest::newRow("bias-hum 60") << QStringList{QStringLiteral("--bias-hum"), QStringLiteral("60")};
    QTest::newRow("bias-hum for three sensors of two")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--bias-hum"), QStringLiteral("1,2,3")};
    QTest::newRow("temperature noise text")
        << QStringList{QStringLiteral("--noise-temp"), QStringLiteral("x")};
    QTest::newRow("humidity noise 50")
        << QStringList{QStringLiteral("--noise-hum"), QStringLiteral("50")};
    QTest::newRow("baud for two sensors of three")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5,6"),
                       QStringLiteral("--baud"), QStringLiteral("9600,19200")};
    QTest::newRow("baud 1200 among others")
        << QStringList{QStringLiteral("--address"), QStringLiteral("1,5"), QStringLiteral("--baud"),
                       QStringLiteral("9600,1200")};
    // The two options contradict each other: one serves at whatever rate is asked, the other fixes
    // a single rate.
    QTest::newRow("any rate and a rate") << QStringList{
        QStringLiteral("--any-rate"), QStringLiteral("--baud"), QStringLiteral("9600")};
    QTest::newRow("turnaround for three sensors of two")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--turnaround"), QStringLiteral("2,30,40")};
    QTest::newRow("turnaround with an empty one")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--turnaround"), QStringLiteral("2,")};
    // The option names sensors by address, so an address that is not on the line is refused
    // instead of being passed over.
    QTest::newRow("keep-offsets at an address without a sensor")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--keep-offsets"), QStringLiteral("5")};
    QTest::newRow("refuse-own-writes at an address without a sensor")
        << QStringList{QStringLiteral("--address"), QStringLiteral("3,7"),
                       QStringLiteral("--refuse-own-writes"), QStringLiteral("5")};
    QTest::newRow("refuse-own-writes without an address")
        << QStringList{QStringLiteral("--refuse-own-writes")};
    QTest::newRow("missing device")
        << QStringList{QStringLiteral("--device"), QStringLiteral("/nonexistent/tty")};
}

// Starts the program as a bare QProcess, because here it is expected to end by itself and not to
// open a port and serve.
void TestSim::badOptions() {
    QFETCH(QStringList, args);
    QProcess process;
    process.start(kSimPath, args);
    // An option accepted by mistake would leave the simulator running, and this wait would fail
    // after 10 s.
    QVERIFY(process.waitForFinished(10000));
    // A crash would also end the process with an error; a refusal must be an orderly exit with a
    // code other than 0.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    // Nothing may appear on the standard output, so that a caller reading it cannot take a message
    // for an answer. The message goes to the error output under the program's name.
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(process.readAllStandardError().startsWith("kv4627s-sim: "));
}

void TestSim::baudWrite_data() {
    QTest::addColumn<qint32>("newBaud");
    QTest::addColumn<int>("echoLowerBoundMs"); // the echo at 9600: 8 bytes + 2 ms turnaround

    // Eight bytes at 9600 take 8.3 ms, 10.3 with the turnaround. At the new 19200 it would be 6.2
    // ms, so the bound of 9 would show an echo that came at the new rate already.
    QTest::newRow("9600 -> 19200") << 19200 << 9;
    QTest::newRow("9600 -> 2400") << 2400 << 9;
    QTest::newRow("9600 -> 9600, nothing changes") << 9600 << 9;
}

// The write is answered at the old rate; after it the sensor serves at the new rate only, as
// a real one does: the tool has to follow it.
void TestSim::baudWrite() {
    QFETCH(qint32, newBaud);
    QFETCH(int, echoLowerBoundMs);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());
    QSerialPort port;
    QVERIFY(openPort(port, sim.port(), 9600));

    QByteArray write = hex("FA 06 0A 04");
    // The rate itself is the register value, high byte first: 19200 is 4B 00 and 2400 is 09 60.
    write.append(static_cast<char>(newBaud >> 8)).append(static_cast<char>(newBaud & 0xFF));
    write = withCrc(write);
    QByteArray echo = write.left(6);
    echo[0] = 1;
    QElapsedTimer timer;
    timer.start();
    // The port is still at 9600, so the echo arrives whole only if the sensor answers before it
    // switches.
    QCOMPARE(show(transact(port, write, 8)), show(withCrc(echo)));
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    QVERIFY2(ms >= echoLowerBoundMs, qPrintable(QString::number(ms)));

    // The usual poll reply up to the offsets; register 4 is added with the new rate and the CRC
    // worked out over it.
    QByteArray reply = hex("01 03 0A 09 C4 17 70 00 00 00 00");
    reply.append(static_cast<char>(newBaud >> 8)).append(static_cast<char>(newBaud & 0xFF));
    reply = withCrc(reply);
    // At the old rate the sensor must be deaf now. The row that writes 9600 skips this, as there
    // the port already has the right rate.
    if (newBaud != 9600) {
        port.write(kPoll);
        QCOMPARE(show(readFor(port, 300)), QString());
        QVERIFY(port.setBaudRate(newBaud));
    }
    QCOMPARE(show(transact(port, kPoll, 15)), show(reply));
    QCOMPARE(show(readFor(port, 100)), QString());
}

// Covers a port both faster and slower than the sensor, with and without garbling.
void TestSim::servesOneRate_data() {
    QTest::addColumn<qint32>("sensorBaud");
    QTest::addColumn<qint32>("portBaud");
    QTest::addColumn<bool>("garble");

    QTest::newRow("4800 asked at 4800: answers") << 4800 << 4800 << false;
    QTest::newRow("4800 asked at 9600: silence") << 4800 << 9600 << false;
    QTest::newRow("4800 asked at 2400: silence") << 4800 << 2400 << false;
    QTest::newRow("19200 asked at 9600: silence") << 19200 << 9600 << false;
    QTest::newRow("4800 asked at 9600, garble: junk") << 4800 << 9600 << true;
    QTest::newRow("4800 asked at 2400, garble: junk") << 4800 << 2400 << true;
    QTest::newRow("2400 asked at 19200, garble: junk") << 2400 << 19200 << true;
    QTest::newRow("19200 asked at 2400, garble: junk") << 19200 << 2400 << true;
}

// --baud: the sensor serves at that rate only from the start. At another rate a request gets
// nothing, or with --garble a repeatable lump of junk that fails its CRC; either way the
// sensor takes nothing from it, and at its own rate it answers as usual.
void TestSim::servesOneRate() {
    QFETCH(qint32, sensorBaud);
    QFETCH(qint32, portBaud);
    QFETCH(bool, garble);
    QStringList args{QStringLiteral("--steady"), QStringLiteral("--baud"),
                     QString::number(sensorBaud)};
    if (garble)
        args << QStringLiteral("--garble");
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(args));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port(), portBaud));

    const QByteArray offsetWrite = hex("FA 06 0A 00 00 7B DF BA");
    if (portBaud != sensorBaud) {
        QByteArray heard[3];
        // The poll is sent twice to see whether the junk repeats. The write would change register
        // 2 if the sensor took it, which the poll at the right rate would show.
        const QByteArray requests[] = {kPoll, kPoll, offsetWrite};
        for (int i = 0; i < 3; ++i) {
            port.write(requests[i]);
            heard[i] = readFor(port, 400);
        }
        if (!garble) {
            for (const QByteArray& bytes : heard)
                QCOMPARE(show(bytes), QString());
        } else {
            qInfo("poll heard at %d baud as %s", portBaud, qPrintable(show(heard[0])));
            for (const QByteArray& bytes : heard) {
                QVERIFY(!bytes.isEmpty());
                // A frame needs at least four bytes, so shorter junk cannot be one. For the rest
                // the last two bytes must not be the CRC of those before them.
                QVERIFY2(bytes.size() < 4 || withCrc(bytes.left(bytes.size() - 2)) != bytes,
                         qPrintable(show(bytes)));
            }
            // Junk as long as a real reply would be harder to tell from one, so the length has to
            // differ from 15 as well.
            QVERIFY(heard[0].size() != kPollReply.size());
            QCOMPARE(show(heard[1]), show(heard[0]));
        }
        QVERIFY(port.setBaudRate(sensorBaud));
    }
    // Register 4 reads the rate it serves at; the offset written at the wrong rate was not taken.
    QByteArray reply = hex("01 03 0A 09 C4 17 70 00 00 00 00");
    // The expected reply carries the sensor's own rate in register 4, for example 12 C0 for 4800,
    // and zeros in both offsets.
    reply.append(static_cast<char>(sensorBaud >> 8)).append(static_cast<char>(sensorBaud & 0xFF));
    QCOMPARE(show(transact(port, kPoll, 15)), show(withCrc(reply)));
    QCOMPARE(show(readFor(port, 100)), QString());
}

void TestSim::severalSensors_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("reply");

    // The poll replies of the three sensors differ only in the address and the CRC. The right
    // sensor is therefore recognised by its first byte.
    QTest::newRow("poll at 3") << withCrc(hex("03 03 00 00 00 05"))
                               << withCrc(hex("03 03 0A 09 C4 17 70 00 00 00 00 25 80"));
    QTest::newRow("poll at 7") << withCrc(hex("07 03 00 00 00 05"))
                               << withCrc(hex("07 03 0A 09 C4 17 70 00 00 00 00 25 80"));
    QTest::newRow("poll at 12") << withCrc(hex("0C 03 00 00 00 05"))
                                << withCrc(hex("0C 03 0A 09 C4 17 70 00 00 00 00 25 80"));
    // With three sensors on the line an address between theirs must stay silent; none of them
    // steps in.
    QTest::newRow("poll at 5: nobody there") << withCrc(hex("05 03 00 00 00 05")) << QByteArray();
    // 03 03 02 00 03 81 85, 07 03 02 00 07 71 86 and 0C 03 02 00 0C 95 80 at once, ANDed.
    QTest::newRow("address query: three replies collide")
        << kAddressQuery << hex("00 03 02 00 00 01 80");
}

// Each sensor answers its own address; at 250 all three answer at once and the port gets one
// frame that fails its CRC, then nothing more.
void TestSim::severalSensors() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(kThreeSensors));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    port.write(request);
    const QByteArray heard = readBytes(port, static_cast<int>(reply.size()));
    QCOMPARE(show(heard), show(reply));
    // Applies to the row that asks at 250. The heard frame's last two bytes are compared with the
    // CRC of the first five, which they must not match.
    if (request.at(0) == kAddressQuery.at(0))
        QVERIFY(withCrc(heard.left(heard.size() - 2)) != heard);
    QCOMPARE(show(readFor(port, 150)), QString());
}

// Anding the replies leaves a bit at 1 only where all three sensors sent a 1. The echoes agree in
// all bytes but the address and the CRC, so 03, 07 and 0C collapse to 00 and the middle part
// survives.
void TestSim::writeAt250ReachesEverySensor() {
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(kThreeSensors));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));

    // The three echoes of the temperature offset 1.23 (from 3, 7 and 12) ANDed: address 00, and
    // a CRC of none of them.
    QCOMPARE(show(transact(port, hex("FA 06 0A 00 00 7B DF BA"), 8)),
             show(hex("00 06 0A 00 00 7B CA 00")));
    QCOMPARE(show(readFor(port, 150)), QString());
    // The write has worked although its echo was useless: sensor 12 reads 0A 3F, which is 2623,
    // with the offset 00 7B in register 2.
    QCOMPARE(show(transact(port, withCrc(hex("0C 03 00 00 00 05")), 15)),
             show(withCrc(hex("0C 03 0A 0A 3F 17 70 00 7B 00 00 25 80"))));
    QCOMPARE(sim.command(QStringLiteral("status")),
             QStringLiteral("ok status address 3 registers 2623 6000 123 0 9600 address 7 "
                            "registers 2623 6000 123 0 9600 address 12 registers 2623 6000 123 "
                            "0 9600 fault none"));
}

// --keep-offsets: the write is echoed as taken, the offset stays; the command switches it per
// sensor.
void TestSim::keptOffsets() {
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("3,7"),
                   QStringLiteral("--keep-offsets"), QStringLiteral("7")}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    const QByteArray pollAt7 = withCrc(hex("07 03 00 00 00 05"));
    const QByteArray writeAt7 = withCrc(hex("07 06 0A 00 00 7B"));

    // The echo is the same as for a write that was stored, so the master cannot tell from it that
    // the offset stayed.
    QCOMPARE(show(transact(port, writeAt7, 8)), show(writeAt7));
    // Read back, the temperature is still 2500 and its offset 0.
    QCOMPARE(show(transact(port, pollAt7, 15)),
             show(withCrc(hex("07 03 0A 09 C4 17 70 00 00 00 00 25 80"))));
    // Sensor 3 is not named in the option and takes its humidity offset of -1.00 as usual.
    QCOMPARE(show(transact(port, withCrc(hex("03 06 0A 02 FF 9C")), 8)),
             show(withCrc(hex("03 06 0A 02 FF 9C"))));
    QCOMPARE(sim.command(QStringLiteral("status")),
             QStringLiteral("ok status address 3 registers 2500 5900 0 65436 9600 address 7 "
                            "registers 2500 6000 0 0 9600 fault none"));

    QCOMPARE(sim.command(QStringLiteral("set keep-offsets off at 7")),
             QStringLiteral("ok set keep-offsets off at 7"));
    QCOMPARE(show(transact(port, writeAt7, 8)), show(writeAt7));
    // Without "at" the command reaches both sensors. It freezes the offsets as they are now: 123
    // at sensor 7 and -100 at sensor 3.
    QCOMPARE(sim.command(QStringLiteral("set keep-offsets on")),
             QStringLiteral("ok set keep-offsets on"));
    // Tries to clear the humidity offset of sensor 3. It is echoed and ignored, so the status
    // below still shows 5900 and 65436.
    QCOMPARE(show(transact(port, withCrc(hex("03 06 0A 02 00 00")), 8)),
             show(withCrc(hex("03 06 0A 02 00 00"))));
    QCOMPARE(sim.command(QStringLiteral("status")),
             QStringLiteral("ok status address 3 registers 2500 5900 0 65436 9600 address 7 "
                            "registers 2623 6000 123 0 9600 fault none"));
}

// A batch with spread: each sensor reads its own bias above the true value, the status shows
// it, and after "set temp" the sensor without a time constant is there at once while the slow
// one is still on its way.
void TestSim::biasAndTauPerSensor() {
    SimSensor sim(kSimPath);
    // Lists are matched to the addresses by position: sensor 3 gets +0.3 and a tau of 600 s,
    // sensor 7 gets -0.2 and none. The single humidity bias holds for both.
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--address"),
                       QStringLiteral("3,7"), QStringLiteral("--bias-temp"),
                       QStringLiteral("0.3,-0.2"), QStringLiteral("--bias-hum"),
                       QStringLiteral("1.5"), QStringLiteral("--tau"), QStringLiteral("600,0")}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    // 09 B0 is 2480, which is 25.00 - 0.20, and 18 06 is 6150, which is 60.00 + 1.50. The offset
    // registers stay 0, since a bias is not a calibration.
    QCOMPARE(show(transact(port, withCrc(hex("07 03 00 00 00 05")), 15)),
             show(withCrc(hex("07 03 0A 09 B0 18 06 00 00 00 00 25 80"))));
    QCOMPARE(sim.command(QStringLiteral("status")),
             QStringLiteral("ok status address 3 registers 2530 6150 0 0 9600 bias-temp 0.30 "
                            "bias-hum 1.50 tau 600 address 7 registers 2480 6150 0 0 9600 "
                            "bias-temp -0.20 bias-hum 1.50 fault none"));

    QCOMPARE(sim.command(QStringLiteral("set temp 35")), QStringLiteral("ok set temp 35"));
    // 0D 98 is 3480: the new 35.00 less the bias of 0.20, reached at once because this sensor's
    // tau is 0.
    QCOMPARE(show(transact(port, withCrc(hex("07 03 00 00 00 01")), 7)),
             show(withCrc(hex("07 03 02 0D 98"))));
    // 600 s to cover 63 %: within the test's seconds sensor 3 has gone less than a tenth of
    // the way.
    const QStringList words = sim.command(QStringLiteral("status at 3")).split(u' ');
    // Split at the spaces, the answer begins "ok status address 3 registers", which puts the
    // temperature at index 5. value() gives an empty string when the line is shorter, so a bad
    // answer fails the test without a crash.
    QCOMPARE(words.value(4), QStringLiteral("registers"));
    const int temperature = words.value(5).toInt();
    // Sensor 3 starts at 2530 with a step of 1000 ahead of it; a tenth of that is 100, hence 2630.
    // It would take about 63 s to get there.
    QVERIFY2(temperature >= 2530 && temperature < 2630, qPrintable(words.value(5)));
}

// --refuse-own-writes: an offset write at the sensor's own address gets exception 02 and leaves
// the offset; the others on the line take theirs; at 250, alone on the line, it takes it, and
// an address change at its own address still goes through.
void TestSim::refusedOwnWrites() {
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("3,7"),
                   QStringLiteral("--refuse-own-writes"), QStringLiteral("7")}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    // 86 is function 06 with the top bit set, and 02 is the code. Only five bytes are read, since
    // a refusal is shorter than an echo.
    QCOMPARE(show(transact(port, withCrc(hex("07 06 0A 00 00 7B")), 5)),
             show(withCrc(hex("07 86 02"))));
    QCOMPARE(show(transact(port, withCrc(hex("07 06 0A 02 FF 9C")), 5)),
             show(withCrc(hex("07 86 02"))));
    QCOMPARE(show(transact(port, withCrc(hex("03 06 0A 00 00 7B")), 8)),
             show(withCrc(hex("03 06 0A 00 00 7B"))));
    QCOMPARE(sim.command(QStringLiteral("status")),
             QStringLiteral("ok status address 3 registers 2623 6000 123 0 9600 address 7 "
                            "registers 2500 6000 0 0 9600 fault none"));
    // The port object is opened again on the second simulator below, so it has to be closed first.
    port.close();
    sim.stop();

    // The write at 250 needs a line with this sensor alone; with sensor 3 beside it both would
    // answer and the replies would collide.
    SimSensor alone(kSimPath);
    QVERIFY(
        alone.start({QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("7"),
                     QStringLiteral("--refuse-own-writes"), QStringLiteral("7")}));
    QVERIFY(openPort(port, alone.port()));
    // The same offset that was refused at address 7 is taken at 250, and the echo gives 7 as the
    // sender.
    QCOMPARE(show(transact(port, hex("FA 06 0A 00 00 7B DF BA"), 8)),
             show(withCrc(hex("07 06 0A 00 00 7B"))));
    // Register 0B00 holds the address and is not covered by the refusal. The echo still comes from
    // 7, and the status then shows the sensor at 8 with its offset kept.
    QCOMPARE(show(transact(port, withCrc(hex("07 06 0B 00 00 08")), 8)),
             show(withCrc(hex("07 06 0B 00 00 08"))));
    QCOMPARE(alone.command(QStringLiteral("status")),
             QStringLiteral("ok status address 8 registers 2623 6000 123 0 9600 fault none"));
}

void TestSim::ratesPerSensor_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QList<int>>("answers"); // the rates at which sensor 1 answers

    QTest::newRow("no --baud: 9600 only, as from the factory") << QStringList() << QList<int>{9600};
    QTest::newRow("--baud 4800") << QStringList{QStringLiteral("--baud"), QStringLiteral("4800")}
                                 << QList<int>{4800};
    QTest::newRow("--any-rate: every rate")
        << QStringList{QStringLiteral("--any-rate")} << QList<int>{2400, 4800, 9600, 19200};
}

// A real sensor answers at one rate; the one it serves at is in register 4.
void TestSim::ratesPerSensor() {
    QFETCH(QStringList, args);
    QFETCH(QList<int>, answers);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(QStringList{QStringLiteral("--steady")} + args));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    // Goes through all four rates with the same sensor. A request at a rate it does not serve must
    // be met with silence and must not disturb the answer at the next one.
    for (const int rate : {2400, 4800, 9600, 19200}) {
        QVERIFY(port.setBaudRate(rate));
        port.write(kAddressQuery);
        const QByteArray heard = readFor(port, 300);
        QCOMPARE(show(heard), answers.contains(rate) ? show(kAddressReply) : QString());
    }
    // With --any-rate there is no single rate to expect, and register 4 then reads the factory
    // value, 9600.
    const int served = answers.size() == 1 ? answers.front() : 9600;
    QVERIFY(port.setBaudRate(served));
    QByteArray register4 = hex("01 03 02");
    register4.append(static_cast<char>(served >> 8)).append(static_cast<char>(served & 0xFF));
    // Reads one register starting at 4, so the reply holds two data bytes and is seven bytes long.
    QCOMPARE(show(transact(port, withCrc(hex("01 03 00 04 00 01")), 7)), show(withCrc(register4)));

    // Sensors each at their own rate: 1 at 9600, 5 and 6 at 19200. At 9600 only 1 answers the
    // address query; at 19200 5 and 6 do, at once.
    SimSensor line(kSimPath);
    QVERIFY(line.start({QStringLiteral("--steady"), QStringLiteral("--address"),
                        QStringLiteral("1,5,6"), QStringLiteral("--baud"),
                        QStringLiteral("9600,19200,19200")}));
    QSerialPort shared;
    QVERIFY(openPort(shared, line.port()));
    // The one clean reply shows that sensors 5 and 6, which serve at 19200, neither answer nor
    // disturb at 9600.
    QCOMPARE(show(transact(shared, kAddressQuery, 7)), show(kAddressReply));
    QCOMPARE(show(readFor(shared, 150)), QString());
    QVERIFY(shared.setBaudRate(19200));
    // 05 03 02 00 05 89 87 and 06 03 02 00 06 8D 86 ANDed.
    QCOMPARE(show(transact(shared, kAddressQuery, 7)), show(hex("04 03 02 00 04 89 86")));
    // Sensor 1 does not hear a request at 19200. This call waits out the full 5 s of readBytes
    // before it returns empty.
    QCOMPARE(show(transact(shared, withCrc(hex("01 03 00 00 00 05")), 15)), QString());
}

// One turnaround per sensor: replies far enough apart come one after the other, each clean;
// closer ones collide.
void TestSim::turnaroundsPerSensor() {
    // At 9600 a seven-byte reply takes 7.3 ms. Sensor 3 sends from 2 to about 9.3 ms and sensor 7
    // starts at 30 ms, so the two do not overlap.
    SimSensor sim(kSimPath);
    QVERIFY(
        sim.start({QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("3,7"),
                   QStringLiteral("--turnaround"), QStringLiteral("2,30")}));
    QSerialPort port;
    QVERIFY(openPort(port, sim.port()));
    QElapsedTimer timer;
    timer.start();
    port.write(kAddressQuery);
    // Read in two steps, so that each reply has a time limit of its own.
    const QByteArray first = readBytes(port, 7);
    const QByteArray both = first + readBytes(port, 7);
    // 30 ms of turnaround, then 7 reply bytes at 9600: at least 37 ms in all.
    QVERIFY2(timer.elapsed() >= 37, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(show(both), show(hex("03 03 02 00 03 81 85 07 03 02 00 07 71 86")));
    QCOMPARE(show(readFor(port, 150)), QString());
    // A poll at one address is answered by that sensor alone, after its own turnaround.
    QCOMPARE(show(transact(port, withCrc(hex("07 03 00 00 00 01")), 7)),
             show(hex("07 03 02 09 C4 37 87")));

    // 2 and 5 ms: 7 starts while 3 is still sending, 2 whole bytes later at 9600.
    SimSensor close(kSimPath);
    QVERIFY(
        close.start({QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("3,7"),
                     QStringLiteral("--turnaround"), QStringLiteral("2,5")}));
    QSerialPort closePort;
    QVERIFY(openPort(closePort, close.port()));
    closePort.write(kAddressQuery);
    // Reads for a fixed time, as the length of the merged reply is itself part of what is checked.
    const QByteArray collided = readFor(closePort, 300);
    // Sensor 7's frame lies two bytes behind sensor 3's. The first two bytes come from 3 alone;
    // then 02 & 07 = 02, 00 & 03 = 00, 03 & 02 = 02, 81 & 00 = 00 and 85 & 07 = 05; the last two,
    // 71 86, come from 7 alone. That makes nine bytes.
    QCOMPARE(show(collided), show(hex("03 03 02 00 02 00 05 71 86")));
}

void TestSim::commandsPickSensors_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer"); // "error" for any refusal
    QTest::addColumn<QString>("status"); // the registers of 3, 7 and 12 after it

    // What the status must show when a command changed nothing; each refused command is checked
    // against it.
    const QString untouched = QStringLiteral("3: 2500 6000, 7: 2500 6000, 12: 2500 6000");
    QTest::newRow("temperature of one")
        << QStringLiteral("set temp 30 at 7") << QStringLiteral("ok set temp 30 at 7")
        << QStringLiteral("3: 2500 6000, 7: 3000 6000, 12: 2500 6000");
    // 45.5 becomes 4550 hundredths, and without "at" all three sensors take it.
    QTest::newRow("humidity of all")
        << QStringLiteral("set hum 45.5") << QStringLiteral("ok set hum 45.5")
        << QStringLiteral("3: 2500 4550, 7: 2500 4550, 12: 2500 4550");
    QTest::newRow("address of one")
        << QStringLiteral("set address 9 at 12") << QStringLiteral("ok set address 9 at 12")
        << QStringLiteral("3: 2500 6000, 7: 2500 6000, 9: 2500 6000");
    QTest::newRow("status of one") << QStringLiteral("status at 12")
                                   << QStringLiteral("ok status address 12 registers 2500 6000 0 "
                                                     "0 9600 fault none")
                                   << untouched;
    // Without "at" the command would give all three sensors the same address.
    QTest::newRow("address of all: refused")
        << QStringLiteral("set address 9") << QStringLiteral("error") << untouched;
    QTest::newRow("no sensor at 5")
        << QStringLiteral("set temp 30 at 5") << QStringLiteral("error") << untouched;
    QTest::newRow("at without address")
        << QStringLiteral("set temp 30 at x") << QStringLiteral("error") << untouched;
}

// With several sensors, a command acts on all of them or on the one named with "at A".
void TestSim::commandsPickSensors() {
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(QString, status);
    SimSensor sim(kSimPath);
    QVERIFY(sim.start(kThreeSensors));

    const QString said = sim.command(command);
    if (answer == QStringLiteral("error"))
        QVERIFY2(said.startsWith(QStringLiteral("error ")), qPrintable(said));
    else
        QCOMPARE(said, answer);
    // Asked in every row, also after a refusal, so that a command which reports an error and still
    // changes something is found.
    const QString all = sim.command(QStringLiteral("status"));
    // Picks address, temperature and humidity out of each sensor's part of the line; the offsets
    // and the rate that follow are passed over.
    static const QRegularExpression sensor(
        QStringLiteral("address (\\d+) registers (\\d+) (\\d+)"));
    QStringList seen;
    for (auto it = sensor.globalMatch(all); it.hasNext();) {
        const auto match = it.next();
        // Puts each match into the form used in the rows, such as "7: 3000 6000", in the order in
        // which the simulator lists its sensors.
        seen << match.captured(1) + QStringLiteral(": ") + match.captured(2) + QLatin1Char(' ') +
                    match.captured(3);
    }
    QCOMPARE(seen.join(QStringLiteral(", ")), status);
}

void TestSim::vanishGivesPortError() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKV"));
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--link"), link}));
    QSerialPort port;
    QVERIFY(openPort(port, link));
    QCOMPARE(show(transact(port, kPoll, 15)), show(kPollReply));

    // The port keeps reporting once the line is gone; closing it is what stops that.
    QSignalSpy errors(&port, &QSerialPort::errorOccurred);
    // Closes the port at the first real error. NoError is left out, because QSerialPort uses the
    // same signal to report that its error state was cleared.
    QObject::connect(&port, &QSerialPort::errorOccurred, &port,
                     [&port](QSerialPort::SerialPortError e) {
                         if (e != QSerialPort::NoError)
                             port.close();
                     });
    QCOMPARE(sim.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    port.write(kPoll);
    // Unlike a blocking wait, this macro runs the event loop, which the port needs in order to
    // notice the lost line and report it.
    QTRY_VERIFY_WITH_TIMEOUT(!port.isOpen(), 10000);
    bool sawError = false;
    // The spy may hold NoError entries too, so the whole list is searched for one that is a real
    // error.
    for (const QList<QVariant>& args : std::as_const(errors))
        sawError |= args.at(0).value<QSerialPort::SerialPortError>() != QSerialPort::NoError;
    QVERIFY(sawError);
    // Asks for the link itself. exists() follows links and would also be false for a link left
    // behind that leads nowhere.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFileInfo::exists(sim.port()));

    // Still taking commands after the line is gone.
    QVERIFY(sim.command(QStringLiteral("send 01")).startsWith(QStringLiteral("error ")));
    QCOMPARE(sim.command(QStringLiteral("quit")), QStringLiteral("ok quit"));
    QVERIFY(sim.process().waitForFinished(10000));
    // A vanished line is part of the simulation and not a failure of the program, so it still ends
    // with 0.
    QCOMPARE(sim.process().exitCode(), 0);
}

// Unplugged and plugged in again: the link leads to the sensor once more, which kept its state.
void TestSim::returnsAfterVanish() {
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKV"));
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--link"), link}));
    // Moves the sensor off its default address, so that the query after the return can tell a kept
    // state from a fresh start.
    QCOMPARE(sim.command(QStringLiteral("set address 7")), QStringLiteral("ok set address 7"));

    QCOMPARE(sim.command(QStringLiteral("vanish")), QStringLiteral("ok vanish"));
    QVERIFY(!QFileInfo(link).isSymLink());
    const QString answer = sim.command(QStringLiteral("return"));
    // The answer carries the path of the port the sensor came back on. It is cut out below and
    // compared with the link's target, as it need not be the path from before.
    QVERIFY2(answer.startsWith(QStringLiteral("ok return /")), qPrintable(answer));
    const QString path = answer.mid(QStringLiteral("ok return ").size());
    QCOMPARE(QFileInfo(link).symLinkTarget(), path);

    QSerialPort port;
    QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
    // The 7 set before the line vanished is still there.
    QCOMPARE(show(transact(port, kAddressQuery, 7)), show(withCrc(hex("07 03 02 00 07"))));
    // Once back, the sensor is present again, so a second return is refused.
    QVERIFY(sim.command(QStringLiteral("return")).startsWith(QStringLiteral("error ")));
    QCOMPARE(sim.command(QStringLiteral("quit")), QStringLiteral("ok quit"));
    QVERIFY(sim.process().waitForFinished(10000));
    QVERIFY(!QFileInfo(link).isSymLink());
}

// The two signals and the command must all lead to the same tidy end, so they share one test.
void TestSim::linkSurvivesReopenAndEnds_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("SIGTERM") << QStringLiteral("SIGTERM");
    QTest::newRow("SIGINT") << QStringLiteral("SIGINT");
    QTest::newRow("quit") << QStringLiteral("quit");
}

void TestSim::linkSurvivesReopenAndEnds() {
    QFETCH(QString, ending);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ttyKV"));
    SimSensor sim(kSimPath);
    QVERIFY(sim.start({QStringLiteral("--steady"), QStringLiteral("--address"), QStringLiteral("7"),
                       QStringLiteral("--link"), link}));
    QCOMPARE(QFileInfo(link).symLinkTarget(), sim.port());

    // The tool closing and reopening its port must find the sensor still there.
    for (int round = 0; round < 2; ++round) {
        // A new port object per round. Closing the last user of a pseudo-terminal makes its other
        // end see a hangup on Linux, and the simulator has to live through that and answer in the
        // second round.
        QSerialPort port;
        QVERIFY2(openPort(port, link), qPrintable(port.errorString()));
        QCOMPARE(show(transact(port, kAddressQuery, 7)), show(withCrc(hex("07 03 02 00 07"))));
        port.close();
    }

    // The signals go to this process ID alone, so no other running simulator is touched.
    const qint64 pid = sim.process().processId();
    if (ending == QStringLiteral("SIGTERM"))
        ::kill(static_cast<pid_t>(pid), SIGTERM);
    else if (ending == QStringLiteral("SIGINT"))
        ::kill(static_cast<pid_t>(pid), SIGINT);
    else
        QCOMPARE(sim.command(ending), QStringLiteral("ok quit"));
    QVERIFY(sim.process().waitForFinished(10000));
    // A process killed by an unhandled signal would count as crashed here. NormalExit shows that
    // the signal was caught and led to a regular exit.
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
    // The link is removed on the way out, whichever way the simulator was ended.
    QVERIFY(!QFileInfo(link).isSymLink());
}

// mbpoll (libmodbus) checks framing, CRC and byte count on its own; it must read and write the
// sensor's registers without complaint.
void TestSim::independentMaster() {
    const QString mbpoll = QStandardPaths::findExecutable(QStringLiteral("mbpoll"));
    // The tool is optional on a machine, so its absence skips the test and does not fail it.
    if (mbpoll.isEmpty())
        QSKIP("mbpoll is not installed");
    SimSensor sim(kSimPath);
    QVERIFY(sim.start());

    // Runs mbpoll once and waits for it: RTU at address 1, 9600 baud, no parity, 16-bit holding
    // registers, a single poll. Each call adds its own registers, the port and, for a write, the
    // value.
    auto run = [&](const QStringList& extra) {
        QProcess process;
        QStringList args{QStringLiteral("-m"), QStringLiteral("rtu"),  QStringLiteral("-a"),
                         QStringLiteral("1"),  QStringLiteral("-b"),   QStringLiteral("9600"),
                         QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-t"),
                         QStringLiteral("4"),  QStringLiteral("-1"),   QStringLiteral("-o"),
                         QStringLiteral("5")};
        args += extra;
        process.start(mbpoll, args);
        process.waitForFinished(30000);
        // Both outputs are joined, so that an error message shows up in the text of a failed
        // check.
        return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    };
    // Turns lines such as "[1]: 2500" into "1=2500" and joins them, so that all five registers are
    // compared in one go.
    auto values = [](const QString& output) {
        QStringList found;
        static const QRegularExpression line(QStringLiteral("\\[(\\d+)\\]:\\s+(-?\\d+)"));
        for (auto it = line.globalMatch(output); it.hasNext();) {
            const auto match = it.next();
            found << match.captured(1) + QLatin1Char('=') + match.captured(2);
        }
        return found.join(QLatin1Char(' '));
    };
    // mbpoll numbers registers from 1, so its references 1 to 5 are the sensor's registers 0 to 4.
    const QStringList readAll{QStringLiteral("-r"), QStringLiteral("1"), QStringLiteral("-c"),
                              QStringLiteral("5"), sim.port()};

    QString output = run(readAll);
    QCOMPARE(values(output), QStringLiteral("1=2500 2=6000 3=0 4=0 5=9600"));
    // 0A00 is reference 2561 in mbpoll's one-based numbering.
    output = run({QStringLiteral("-r"), QStringLiteral("2561"), sim.port(), QStringLiteral("150")});
    // 0A00 is 2560, hence 2561 above. mbpoll reports success only if the sensor's echo satisfied
    // it.
    QVERIFY2(output.contains(QStringLiteral("Written 1 references")), qPrintable(output));
    output = run(readAll);
    // The offset of 150 is in register 2 and already counted in the temperature: 2500 + 150 =
    // 2650.
    QCOMPARE(values(output), QStringLiteral("1=2650 2=6000 3=150 4=0 5=9600"));
}

// Runs with a QCoreApplication, so no display is needed, while the event loop that the QTRY macros
// and QSerialPort use is there.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
