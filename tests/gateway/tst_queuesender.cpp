// The queue's sender over a real SQLite queue and a scripted publisher: readings handed over
// oldest first within the window, each leaving the queue only with its own acknowledgement,
// nothing handed over twice across a dropped connection unless it stays unacknowledged.
#include "gateway/queuesender.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

class ScriptedPublisher : public Publisher {
public:
    struct Sent {
        int mid;
        QString topic;
        QByteArray payload;
    };

    void start() override {}
    void stop() override {}
    bool isConnected() const override { return m_connected; }
    int publish(const QString& topic, const QByteArray& payload, bool) override {
        if (!m_connected)
            return 0;
        sent << Sent{++m_lastMid, topic, payload};
        return m_lastMid;
    }

    void setConnected(bool on) {
        m_connected = on;
        if (on)
            emit connected();
        else
            emit disconnected(QStringLiteral("gone"));
    }
    void acknowledge(int mid) { emit acknowledged(mid); }
    QList<QByteArray> payloads() const {
        QList<QByteArray> out;
        for (const Sent& s : sent)
            out << s.payload;
        return out;
    }

    QList<Sent> sent;

private:
    bool m_connected = false;
    int m_lastMid = 0;
};

} // namespace

class TestQueueSender : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nothingGoesOutUntilConnectedThenOldestFirstWithinTheWindow();
    void onlyTheAcknowledgedLeaveTheQueue();
    void aDroppedConnectionHandsNothingOverTwice();
    void whatStaysUnacknowledgedIsHandedOverAgainInOrder();

private:
    void append(int count);

    QTemporaryDir* m_dir = nullptr;
    ReadingQueue* m_queue = nullptr;
    ScriptedPublisher* m_publisher = nullptr;
    QueueSender* m_sender = nullptr;
    int m_appended = 0;
};

void TestQueueSender::init() {
    m_dir = new QTemporaryDir;
    m_queue = new ReadingQueue;
    QVERIFY(m_queue->open(m_dir->filePath(QStringLiteral("queue.sqlite")), 1000));
    m_publisher = new ScriptedPublisher;
    m_sender = new QueueSender(m_queue, m_publisher);
    m_sender->setWindow(3);
    m_appended = 0;
}

void TestQueueSender::cleanup() {
    delete m_sender;
    delete m_publisher;
    delete m_queue;
    delete m_dir;
}

void TestQueueSender::append(int count) {
    for (int i = 0; i < count; ++i) {
        QVERIFY(m_queue->append(QStringLiteral("t"), QByteArray::number(m_appended++)) > 0);
        m_sender->pump();
    }
}

void TestQueueSender::nothingGoesOutUntilConnectedThenOldestFirstWithinTheWindow() {
    append(5);
    QVERIFY(m_publisher->sent.isEmpty());
    m_publisher->setConnected(true);
    QCOMPARE(m_publisher->payloads(), (QList<QByteArray>{"0", "1", "2"}));
    m_publisher->acknowledge(m_publisher->sent[0].mid);
    QCOMPARE(m_publisher->payloads(), (QList<QByteArray>{"0", "1", "2", "3"}));
}

void TestQueueSender::onlyTheAcknowledgedLeaveTheQueue() {
    m_publisher->setConnected(true);
    append(3);
    m_publisher->acknowledge(m_publisher->sent[1].mid);
    m_publisher->acknowledge(999); // a retained state message's, not a reading's
    QCOMPARE(m_queue->size(), 2);
    const QList<ReadingQueue::Entry> left = m_queue->next(0, 10);
    QCOMPARE(left[0].payload, QByteArray("0"));
    QCOMPARE(left[1].payload, QByteArray("2"));
    QCOMPARE(m_sender->delivered(), 1);
}

void TestQueueSender::aDroppedConnectionHandsNothingOverTwice() {
    m_publisher->setConnected(true);
    append(3);
    m_publisher->setConnected(false);
    append(2); // read while the broker is away
    m_publisher->setConnected(true);
    // The three in flight are the client library's to send again; only their acknowledgements
    // let the two that waited out.
    QCOMPARE(m_publisher->sent.size(), 3);
    for (int i = 0; i < 3; ++i)
        m_publisher->acknowledge(m_publisher->sent[i].mid);
    QCOMPARE(m_publisher->payloads(), (QList<QByteArray>{"0", "1", "2", "3", "4"}));
    m_publisher->acknowledge(m_publisher->sent[3].mid);
    m_publisher->acknowledge(m_publisher->sent[4].mid);
    QCOMPARE(m_queue->size(), 0);
}

void TestQueueSender::whatStaysUnacknowledgedIsHandedOverAgainInOrder() {
    m_sender->setRescueAfter(std::chrono::milliseconds(200));
    m_publisher->setConnected(true);
    append(3);
    m_publisher->acknowledge(m_publisher->sent[0].mid);
    m_publisher->setConnected(false);
    m_publisher->setConnected(true);
    // "1" and "2" never acknowledged after the reconnection: handed over again, in order.
    QTRY_COMPARE_WITH_TIMEOUT(m_publisher->sent.size(), 5, 10000);
    QCOMPARE(m_publisher->payloads().mid(3), (QList<QByteArray>{"1", "2"}));
    m_publisher->acknowledge(m_publisher->sent[1].mid); // the first copy's, late: ignored
    QCOMPARE(m_queue->size(), 2);
    m_publisher->acknowledge(m_publisher->sent[3].mid);
    m_publisher->acknowledge(m_publisher->sent[4].mid);
    QCOMPARE(m_queue->size(), 0);
}

QTEST_GUILESS_MAIN(TestQueueSender)
#include "tst_queuesender.moc"
