#include "serial/qtcommcontrol.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <numeric>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A pseudo-terminal pair: the control opens the slave as COM1, the test drives the master
// as the sensor's end of the line. The test keeps a slave descriptor of its own so that it
// can read back the line settings the control applied.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (::openpty(&m_master, &m_slave, name, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(m_slave, &t);
        ::cfmakeraw(&t); // nothing may echo back before the control opens the port
        ::tcsetattr(m_slave, TCSANOW, &t);
        ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
        m_slavePath = QString::fromLocal8Bit(name);
    }
    ~PtyPair() {
        closeMaster();
        if (m_slave >= 0)
            ::close(m_slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return m_master >= 0 && !m_slavePath.isEmpty(); }
    QString slavePath() const { return m_slavePath; }
    int slaveFd() const { return m_slave; }

    void closeMaster() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

    // Writes all of bytes, letting the event loop run while the line is full. onProgress
    // is called after each write, for tests that watch the control while a burst goes on.
    bool write(const QByteArray& bytes, const std::function<void()>& onProgress = {}) {
        qsizetype done = 0;
        QDeadlineTimer deadline(60000);
        while (done < bytes.size() && !deadline.hasExpired()) {
            const qsizetype chunk = qMin<qsizetype>(4096, bytes.size() - done);
            const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(chunk));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return false;
            if (onProgress)
                onProgress();
            if (n <= 0)
                QTest::qWait(1);
        }
        return done == bytes.size();
    }

    // What has come out of the control so far.
    QByteArray readAvailable() {
        QByteArray out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, n);
        }
        return out;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
};

// Records every OnComm with the CommEvent read in it; reads the waiting bytes when asked to,
// as the window's receive handler does.
class EventRecorder : public QObject {
public:
    explicit EventRecorder(QtCommControl& control, bool readInput = true)
        : m_control(control), m_readInput(readInput) {
        connect(&control, &CommControl::onComm, this, [this] { handle(); });
    }
    QList<int> kinds;
    QByteArray received;
    int maxDepth = 0;
    std::function<void()> duringHandler;

private:
    void handle() {
        ++m_depth;
        maxDepth = qMax(maxDepth, m_depth);
        kinds.append(m_control.commEvent().value_or(-1));
        if (m_readInput && kinds.last() == CommControl::kCommEventReceive)
            received.append(m_control.input().value_or(QByteArray()));
        if (duringHandler)
            duringHandler();
        --m_depth;
    }
    QtCommControl& m_control;
    bool m_readInput;
    int m_depth = 0;
};

// Counts the calls queued to an object: each one is a further pass of the event loop.
class QueuedCallCounter : public QObject {
public:
    explicit QueuedCallCounter(QObject& watched) { watched.installEventFilter(this); }
    int calls = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MetaCall)
            ++calls;
        return false;
    }
};

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

QByteArray pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

class TestQtCommControl : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsText_data();
    void settingsText();
    void settingsReachTheLine();
    void commPortRange();
    void operationsWhileClosed();

    void receiveThreshold_data();
    void receiveThreshold();
    void unreadInputDoesNotSpin();
    void noNestedEventWhileHandlerWaits();
    void inBufferCountDiscards();
    void inputLenLimitsARead();
    void outputReachesTheOtherEnd();

    void missingDeviceFailsToOpen();
    void portInUseFailsToOpen();
    void reopenAfterClose();
    void vanishedDeviceClosesThePort();

    void floodWithoutReaderStaysBounded();
    void floodWithReaderIsDeliveredWhole();
    void discardingInputWhileBytesStreamKeepsPortOpen();

    void replyWakesTheControlOnce_data();
    void replyWakesTheControlOnce();
    void bytesShortOfTheThreshold_data();
    void bytesShortOfTheThreshold();

private:
    std::unique_ptr<PtyPair> m_pty;
};

void TestQtCommControl::init() {
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
    qputenv("KV4627S_COM1", m_pty->slavePath().toLocal8Bit());
}

void TestQtCommControl::cleanup() {
    m_pty.reset();
    qunsetenv("KV4627S_COM1");
}

void TestQtCommControl::settingsText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("9600,N,8,1") << "9600,N,8,1" << true;
    QTest::newRow("19200,N,8,1") << "19200,N,8,1" << true;
    QTest::newRow("2400,e,7,2 lower-case parity") << "2400,e,7,2" << true;
    QTest::newRow("4800,O,8,1") << "4800,O,8,1" << true;
    QTest::newRow("blanks around fields") << " 9600 , N , 8 , 1 " << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("baud only") << "9600" << false;
    QTest::newRow("five fields") << "9600,N,8,1,1" << false;
    QTest::newRow("baud not a number") << "fast,N,8,1" << false;
    QTest::newRow("baud zero") << "0,N,8,1" << false;
    QTest::newRow("baud negative") << "-9600,N,8,1" << false;
    QTest::newRow("parity X") << "9600,X,8,1" << false;
    QTest::newRow("9 data bits") << "9600,N,9,1" << false;
    QTest::newRow("4 data bits") << "9600,N,4,1" << false;
    QTest::newRow("3 stop bits") << "9600,N,8,3" << false;
    QTest::newRow("1.5 stop bits") << "9600,N,8,1.5" << false;
}

void TestQtCommControl::settingsText() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QtCommControl control;
    QCOMPARE(control.setSettings(text), accepted);
}

void TestQtCommControl::settingsReachTheLine() {
    QtCommControl control;
    QVERIFY(control.setCommPort(1));
    QVERIFY(control.setSettings(QStringLiteral("19200,N,8,1")));
    QVERIFY(control.setPortOpen(true));

    termios t{};
    QCOMPARE(::tcgetattr(m_pty->slaveFd(), &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B19200));
    QCOMPARE(t.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(t.c_cflag & PARENB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CSTOPB, tcflag_t(0));
    QCOMPARE(t.c_cflag & CRTSCTS, tcflag_t(0));
    QCOMPARE(t.c_iflag & (IXON | IXOFF), tcflag_t(0));

    // An open port takes new settings at once; a malformed text leaves the line alone.
    QVERIFY(control.setSettings(QStringLiteral("4800,N,8,2")));
    QCOMPARE(::tcgetattr(m_pty->slaveFd(), &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B4800));
    QVERIFY(t.c_cflag & CSTOPB);
    QVERIFY(!control.setSettings(QStringLiteral("2400,N,8")));
    // A pseudo-terminal is always 8 bits without parity, so it refuses even parity: the
    // refusal must not leave the line half changed.
    QVERIFY(!control.setSettings(QStringLiteral("2400,E,8,1")));
    QCOMPARE(::tcgetattr(m_pty->slaveFd(), &t), 0);
    QCOMPARE(::cfgetospeed(&t), speed_t(B4800));
    QVERIFY(t.c_cflag & CSTOPB);
    QCOMPARE(control.portOpen(), std::optional<bool>(true));
}

void TestQtCommControl::commPortRange() {
    QtCommControl control;
    QCOMPARE(control.commPort(), std::optional<int>(1));
    QVERIFY(!control.setCommPort(0));
    QVERIFY(!control.setCommPort(26));
    QVERIFY(!control.setCommPort(-1));
    QVERIFY(control.setCommPort(25));
    QCOMPARE(control.commPort(), std::optional<int>(25));
    QVERIFY(control.setCommPort(1));
    QVERIFY(control.setPortOpen(true));
    // The port in use cannot be switched under an open line.
    QVERIFY(!control.setCommPort(2));
    QCOMPARE(control.commPort(), std::optional<int>(1));
    QVERIFY(control.setPortOpen(false));
    QVERIFY(control.setCommPort(2));
}

void TestQtCommControl::operationsWhileClosed() {
    // Start-up and the request handlers configure the control before any port is open.
    QtCommControl control;
    QCOMPARE(control.portOpen(), std::optional<bool>(false));
    QVERIFY(control.setInputMode(1));
    QVERIFY(control.setInputLen(0));
    QVERIFY(control.setInBufferCount(0));
    QVERIFY(control.setOutBufferCount(0));
    QVERIFY(control.setSThreshold(0));
    QVERIFY(control.setRThreshold(1));
    QVERIFY(control.setRThreshold(0));
    QVERIFY(control.setPortOpen(false));

    QVERIFY(!control.output(QByteArray::fromHex("010300000005")));
    QVERIFY(!control.input().has_value());
    QVERIFY(!control.setRThreshold(-1));
    QVERIFY(!control.setInputLen(-1));
    QVERIFY(!control.setInBufferCount(5));
    QVERIFY(!control.setSThreshold(1));
}

void TestQtCommControl::receiveThreshold_data() {
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("firstPart");
    QTest::addColumn<int>("secondPart");
    QTest::addColumn<int>("eventsAfterFirst");
    QTest::addColumn<int>("eventsAfterSecond");
    QTest::newRow("threshold 15: 10 bytes wait, 5 more raise one event") << 15 << 10 << 5 << 0 << 1;
    QTest::newRow("threshold 1: every arrival raises one") << 1 << 1 << 2 << 1 << 2;
    QTest::newRow("threshold 6: 8 at once, then 1 is short of it") << 6 << 8 << 1 << 1 << 1;
    QTest::newRow("threshold 0: nothing is raised") << 0 << 10 << 5 << 0 << 0;
}

void TestQtCommControl::receiveThreshold() {
    QFETCH(int, threshold);
    QFETCH(int, firstPart);
    QFETCH(int, secondPart);
    QFETCH(int, eventsAfterFirst);
    QFETCH(int, eventsAfterSecond);

    QtCommControl control;
    QVERIFY(control.setSettings(QStringLiteral("9600,N,8,1")));
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(threshold));
    EventRecorder recorder(control);

    const QByteArray bytes = pattern(firstPart + secondPart);
    QVERIFY(m_pty->write(bytes.left(firstPart)));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount() + recorder.received.size(),
                              qsizetype(firstPart), 10000);
    QTest::qWait(100);
    QCOMPARE(recorder.kinds.size(), eventsAfterFirst);

    QVERIFY(m_pty->write(bytes.mid(firstPart)));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount() + recorder.received.size(),
                              qsizetype(firstPart + secondPart), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.kinds.size(), eventsAfterSecond, 10000);
    QTest::qWait(100);
    QCOMPARE(recorder.kinds.size(), eventsAfterSecond);
    QVERIFY(recorder.kinds.count(CommControl::kCommEventReceive) == recorder.kinds.size());

    // Whatever no event took is still there for Input, in order of arrival.
    QCOMPARE(recorder.received + control.input().value(), bytes);
    QCOMPARE(control.bufferedCount(), 0);
}

void TestQtCommControl::unreadInputDoesNotSpin() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(1));
    EventRecorder recorder(control, /*readInput=*/false);

    QVERIFY(m_pty->write(QByteArray::fromHex("0103040102")));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.kinds.isEmpty(), 10000);
    QTest::qWait(300);
    // At most one event per arrival, and none while the bytes merely keep waiting.
    const qsizetype raised = recorder.kinds.size();
    QVERIFY2(raised <= 5, qPrintable(QString::number(raised)));
    QTest::qWait(300);
    QCOMPARE(recorder.kinds.size(), raised);

    // Setting the threshold looks at what waits, but reports it later, on the event loop.
    QVERIFY(control.setRThreshold(5));
    QCOMPARE(recorder.kinds.size(), raised);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.kinds.size(), raised + 1, 10000);
    QCOMPARE(control.commEvent(), std::optional<int>(CommControl::kCommEventReceive));
    QVERIFY(control.setRThreshold(6));
    QTest::qWait(200);
    QCOMPARE(recorder.kinds.size(), raised + 1);
}

void TestQtCommControl::noNestedEventWhileHandlerWaits() {
    // A handler showing a message box runs a nested event loop; bytes that arrive meanwhile
    // are reported after it returns, not inside it.
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(1));
    EventRecorder recorder(control);
    bool firstCall = true;
    recorder.duringHandler = [&] {
        if (!firstCall)
            return;
        firstCall = false;
        QVERIFY(m_pty->write(QByteArray::fromHex("AABB")));
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
        QCOMPARE(recorder.kinds.size(), 1);
    };

    QVERIFY(m_pty->write(QByteArray::fromHex("01")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.kinds.size(), 2, 10000);
    QCOMPARE(recorder.maxDepth, 1);
    QCOMPARE(recorder.received, QByteArray::fromHex("01AABB"));
}

void TestQtCommControl::inBufferCountDiscards() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    EventRecorder recorder(control);
    QVERIFY(m_pty->write(pattern(10)));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), 10, 10000);

    // A receive event already on its way is dropped when the bytes it reports are discarded.
    QVERIFY(control.setRThreshold(5));
    QVERIFY(control.setInBufferCount(0));
    QCOMPARE(control.bufferedCount(), 0);
    QTest::qWait(200);
    QVERIFY(recorder.kinds.isEmpty());
    QCOMPARE(control.input(), std::optional<QByteArray>(QByteArray()));

    QVERIFY(m_pty->write(QByteArray::fromHex("0103020055B85D")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.received, QByteArray::fromHex("0103020055B85D"), 10000);
}

void TestQtCommControl::inputLenLimitsARead() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(m_pty->write(QByteArray::fromHex("0102030405")));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), 5, 10000);
    QVERIFY(control.setInputLen(2));
    QCOMPARE(control.input(), std::optional<QByteArray>(QByteArray::fromHex("0102")));
    QVERIFY(control.setInputLen(0));
    QCOMPARE(control.input(), std::optional<QByteArray>(QByteArray::fromHex("030405")));
}

void TestQtCommControl::outputReachesTheOtherEnd() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    const QByteArray request = QByteArray::fromHex("01030000000585C9");
    QVERIFY(control.output(request));
    QVERIFY(control.output(QByteArray::fromHex("FA0300000001")));
    QByteArray seen;
    QTRY_COMPARE_WITH_TIMEOUT((seen += m_pty->readAvailable()),
                              request + QByteArray::fromHex("FA0300000001"), 10000);
    QVERIFY(control.output(QByteArray()));
    QVERIFY(control.setOutBufferCount(0));
}

void TestQtCommControl::missingDeviceFailsToOpen() {
    qputenv("KV4627S_COM3", "/nonexistent/ttyUSB9");
    QtCommControl control;
    QVERIFY(control.setCommPort(3));
    QVERIFY(!control.setPortOpen(true));
    QCOMPARE(control.portOpen(), std::optional<bool>(false));
    QVERIFY(!control.lastError().isEmpty());
    QVERIFY(!control.output(QByteArray::fromHex("01")));
    // The failure leaves the control usable for another port.
    QVERIFY(control.setCommPort(1));
    QVERIFY(control.setPortOpen(true));
    qunsetenv("KV4627S_COM3");
}

void TestQtCommControl::portInUseFailsToOpen() {
    QtCommControl first;
    QVERIFY(first.setPortOpen(true));
    QVERIFY(!first.setPortOpen(true)); // already open

    QtCommControl second;
    QVERIFY(!second.setPortOpen(true));
    QCOMPARE(second.portOpen(), std::optional<bool>(false));

    // The holder is undisturbed by the attempt.
    QCOMPARE(first.portOpen(), std::optional<bool>(true));
    QVERIFY(first.setRThreshold(2));
    EventRecorder recorder(first);
    QVERIFY(m_pty->write(QByteArray::fromHex("0506")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.received, QByteArray::fromHex("0506"), 10000);
    QVERIFY(first.output(QByteArray::fromHex("07")));
    QByteArray seen;
    QTRY_COMPARE_WITH_TIMEOUT((seen += m_pty->readAvailable()), QByteArray::fromHex("07"), 10000);

    // Once the holder lets go, the other may open it.
    QVERIFY(first.setPortOpen(false));
    QVERIFY(second.setPortOpen(true));
}

void TestQtCommControl::reopenAfterClose() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(m_pty->write(QByteArray::fromHex("0102")));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), 2, 10000);
    QVERIFY(control.setPortOpen(false));
    QCOMPARE(control.portOpen(), std::optional<bool>(false));
    QVERIFY(control.setPortOpen(false)); // closing a closed port is harmless
    QVERIFY(control.setPortOpen(true));
    QCOMPARE(control.bufferedCount(), 0); // what waited belonged to the old session
}

void TestQtCommControl::vanishedDeviceClosesThePort() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(1));
    EventRecorder recorder(control);

    m_pty->closeMaster();
    QTRY_COMPARE_WITH_TIMEOUT(recorder.kinds.size(), 1, 10000);
    QCOMPARE(recorder.kinds.first(), CommControl::kCommEventDeviceLost);
    QCOMPARE(control.portOpen(), std::optional<bool>(false));

    // QSerialPort would otherwise repeat its read error at full speed: the process must stay
    // mostly idle, and no further events may come.
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(2000);
    const double cpu = processCpuSeconds() - cpuBefore;
    const double elapsed = double(wall.elapsed()) / 1000.0;
    QVERIFY2(cpu < 0.5 * elapsed,
             qPrintable(QStringLiteral("%1 s CPU in %2 s").arg(cpu).arg(elapsed)));
    QCOMPARE(recorder.kinds.size(), 1);

    QVERIFY(!control.output(QByteArray::fromHex("01")));
    QVERIFY(!control.input().has_value());
    QVERIFY(control.setInBufferCount(0));
}

void TestQtCommControl::floodWithoutReaderStaysBounded() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(0));
    EventRecorder recorder(control);

    const QByteArray noise = pattern(1024 * 1024);
    qsizetype most = 0;
    QVERIFY(m_pty->write(noise, [&] { most = qMax(most, control.bufferedCount()); }));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), QtCommControl::kInputCapacity, 20000);
    QTest::qWait(200);
    QCOMPARE(control.bufferedCount(), QtCommControl::kInputCapacity);
    QVERIFY(most <= QtCommControl::kInputCapacity);

    // The overflow is reported once, and what is kept is the oldest input, unbroken.
    QCOMPARE(recorder.kinds, QList<int>{QtCommControl::kCommEventRxOver});
    QCOMPARE(control.input(), std::optional<QByteArray>(noise.left(QtCommControl::kInputCapacity)));
}

void TestQtCommControl::floodWithReaderIsDeliveredWhole() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(1));
    EventRecorder recorder(control);

    const QByteArray burst = pattern(1024 * 1024);
    QVERIFY(m_pty->write(burst));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.received.size(), burst.size(), 30000);
    QVERIFY(recorder.received == burst);
    QCOMPARE(recorder.kinds.count(CommControl::kCommEventReceive), recorder.kinds.size());
}

// The receive handler empties the input after each read. When that flush swallows bytes that
// QSerialPort had already been told about, its next read finds nothing and reports a read
// error: the line is fine, and the port must stay open.
void TestQtCommControl::discardingInputWhileBytesStreamKeepsPortOpen() {
    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(1));
    EventRecorder recorder(control);
    recorder.duringHandler = [&control] { control.setInBufferCount(0); };

    const QByteArray chunk = pattern(4096);
    for (int i = 0; i < 128 && control.portOpen().value_or(false); ++i)
        QVERIFY(m_pty->write(chunk, [] { QCoreApplication::processEvents(); }));
    QTest::qWait(200);

    QVERIFY2(control.portOpen() == std::optional<bool>(true), qPrintable(control.lastError()));
    QVERIFY(!recorder.kinds.contains(CommControl::kCommEventDeviceLost));
    QVERIFY(recorder.kinds.contains(CommControl::kCommEventReceive));
}

// However a reply comes down the line, the control takes it in one read once the threshold is
// met, and raises one receive event that takes every byte. Between the pieces the event loop
// runs, so a control that read every arrival would read each piece on its own.
void TestQtCommControl::replyWakesTheControlOnce_data() {
    QTest::addColumn<int>("threshold");
    QTest::addColumn<QList<int>>("pieces"); // sizes of the writes; their sum is the reply
    QTest::addColumn<int>("noise");         // stray bytes a while before the reply
    QTest::addColumn<int>("mostReads");
    QTest::newRow("15-byte reply in one piece") << 15 << QList<int>{15} << 0 << 1;
    QTest::newRow("15-byte reply byte by byte") << 15 << QList<int>(15, 1) << 0 << 1;
    QTest::newRow("UART FIFO: 14 bytes, then the last") << 15 << QList<int>{14, 1} << 0 << 1;
    QTest::newRow("USB latency timer: 8 bytes, then 7") << 15 << QList<int>{8, 7} << 0 << 1;
    QTest::newRow("8-byte reply over threshold 6, whole") << 6 << QList<int>{8} << 0 << 1;
    QTest::newRow("8-byte reply over threshold 6, byte by byte") << 6 << QList<int>(8, 1) << 0 << 2;
    // The noise counts towards the threshold, as any byte does; it waits in the driver.
    QTest::newRow("3 noise bytes, then a 15-byte reply") << 15 << QList<int>{15} << 3 << 2;
}

void TestQtCommControl::replyWakesTheControlOnce() {
    QFETCH(int, threshold);
    QFETCH(QList<int>, pieces);
    QFETCH(int, noise);
    QFETCH(int, mostReads);

    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(threshold));
    EventRecorder recorder(control);
    const QueuedCallCounter queued(control);
    const qsizetype replySize = std::accumulate(pieces.begin(), pieces.end(), qsizetype(0));
    const QByteArray bytes = pattern(noise + replySize);

    qsizetype sent = 0;
    if (noise > 0) {
        QVERIFY(m_pty->write(bytes.left(noise)));
        sent = noise;
        QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), qsizetype(noise), 10000);
        QTest::qWait(50);
    }
    for (const int size : pieces) {
        QVERIFY(m_pty->write(bytes.mid(sent, size)));
        sent += size;
        QTest::qWait(20);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.kinds.isEmpty(), 10000);
    QTest::qWait(100);

    QCOMPARE(recorder.kinds, QList<int>{CommControl::kCommEventReceive});
    QVERIFY2(control.portReads() <= mostReads, qPrintable(QString::number(control.portReads())));
    // The handler ran in the pass of the loop that read the bytes, not in a later one.
    QCOMPARE(queued.calls, 0);
    // The event took what had come by then, at least the threshold; nothing is lost after it.
    QVERIFY(recorder.received.size() >= threshold);
    QCOMPARE(recorder.received + control.input().value(), bytes);
    if (pieces.size() == 1)
        QCOMPARE(recorder.received, bytes);
}

// Bytes that have come but fall short of the threshold wait in the driver, and every
// operation on the input still sees them.
void TestQtCommControl::bytesShortOfTheThreshold_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QList<int>>("events");
    QTest::addColumn<int>("received"); // bytes the events took
    QTest::addColumn<int>("left");     // bytes Input gives afterwards
    QTest::newRow("Input takes them") << "input" << QList<int>{} << 0 << 0;
    QTest::newRow("threshold lowered to 8: one event takes all 10")
        << "lower threshold" << QList<int>{CommControl::kCommEventReceive} << 10 << 0;
    QTest::newRow("threshold raised to 20: still held")
        << "raise threshold" << QList<int>{} << 0 << 10;
    QTest::newRow("discarded, then a reply: the event takes the reply alone")
        << "discard" << QList<int>{CommControl::kCommEventReceive} << 15 << 0;
    QTest::newRow("line settings changed, then the last 5: one event takes all 15")
        << "settings" << QList<int>{CommControl::kCommEventReceive} << 15 << 0;
    QTest::newRow("device vanishes mid-reply: lost, port closed")
        << "vanish" << QList<int>{CommControl::kCommEventDeviceLost} << 0 << -1;
}

void TestQtCommControl::bytesShortOfTheThreshold() {
    QFETCH(QString, then);
    QFETCH(QList<int>, events);
    QFETCH(int, received);
    QFETCH(int, left);

    QtCommControl control;
    QVERIFY(control.setPortOpen(true));
    QVERIFY(control.setRThreshold(15));
    EventRecorder recorder(control);
    const QByteArray first = pattern(10);
    QVERIFY(m_pty->write(first));
    QTRY_COMPARE_WITH_TIMEOUT(control.bufferedCount(), 10, 10000);
    QTest::qWait(100);
    QVERIFY(recorder.kinds.isEmpty());

    const QByteArray reply = QByteArray::fromHex("01030A0102030405060708090A1B2C");
    QByteArray expected = first;
    if (then == QLatin1String("input")) {
        QCOMPARE(control.input(), std::optional<QByteArray>(first));
        QCOMPARE(control.bufferedCount(), 0);
    } else if (then == QLatin1String("lower threshold")) {
        QVERIFY(control.setRThreshold(8));
        QVERIFY(recorder.kinds.isEmpty()); // reported on the event loop, not inside the call
    } else if (then == QLatin1String("raise threshold")) {
        QVERIFY(control.setRThreshold(20));
    } else if (then == QLatin1String("discard")) {
        QVERIFY(control.setInBufferCount(0));
        QCOMPARE(control.bufferedCount(), 0);
        QVERIFY(m_pty->write(reply));
        expected = reply;
    } else if (then == QLatin1String("settings")) {
        QVERIFY(control.setSettings(QStringLiteral("19200,N,8,1")));
        QVERIFY(m_pty->write(pattern(15).mid(10)));
        expected = pattern(15);
    } else if (then == QLatin1String("vanish")) {
        m_pty->closeMaster();
    }
    if (!events.isEmpty())
        QTRY_COMPARE_WITH_TIMEOUT(recorder.kinds.size(), events.size(), 10000);
    QTest::qWait(200);

    QCOMPARE(recorder.kinds, events);
    QCOMPARE(recorder.received, expected.left(received));
    if (left < 0) {
        QCOMPARE(control.portOpen(), std::optional<bool>(false));
        QVERIFY(!control.input().has_value());
    } else {
        QCOMPARE(control.bufferedCount(), qsizetype(left));
        QCOMPARE(control.input(), std::optional<QByteArray>(expected.mid(received, left)));
    }
}

QTEST_GUILESS_MAIN(TestQtCommControl)
#include "tst_qtcommcontrol.moc"
