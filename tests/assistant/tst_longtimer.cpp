// The timer that ends a log: a deadline of any length, waited for in pieces that fit Qt's
// int of milliseconds, never early.

#include "assistant/longtimer.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

class TestLongTimer : public QObject {
    Q_OBJECT

private slots:
    void firesOnceAtTheDeadline_data();
    void firesOnceAtTheDeadline();
    void beyondAnIntOfMillisecondsStillWaits();
    void stopped();
};

void TestLongTimer::firesOnceAtTheDeadline_data() {
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<int>("pieceMs");

    QTest::newRow("in one piece") << 300 << 3'600'000;
    QTest::newRow("in pieces of 40 ms") << 300 << 40;
    QTest::newRow("a last piece shorter than the others") << 250 << 100;
}

void TestLongTimer::firesOnceAtTheDeadline() {
    QFETCH(int, durationMs);
    QFETCH(int, pieceMs);
    LongTimer timer(nullptr, std::chrono::milliseconds{pieceMs});
    QSignalSpy fired(&timer, &LongTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    timer.start(std::chrono::milliseconds{durationMs});
    QVERIFY(timer.isActive());
    QTRY_COMPARE_WITH_TIMEOUT(fired.size(), 1, 30000);
    // Never early, however the wait was cut up; how late depends on the machine's load.
    QVERIFY2(clock.elapsed() >= durationMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!timer.isActive());
    QTest::qWait(200);
    QCOMPARE(fired.size(), 1);
}

void TestLongTimer::beyondAnIntOfMillisecondsStillWaits() {
    // 2^32 ms and 100 more: as an int of milliseconds this was 100 ms, and a log of 49.7 days
    // ended after a tenth of a second.
    LongTimer timer;
    QSignalSpy fired(&timer, &LongTimer::timeout);
    timer.start(std::chrono::milliseconds{4'294'967'396});
    QTest::qWait(500);
    QCOMPARE(fired.size(), 0);
    QVERIFY(timer.isActive());
}

void TestLongTimer::stopped() {
    LongTimer timer(nullptr, std::chrono::milliseconds{20});
    QSignalSpy fired(&timer, &LongTimer::timeout);
    timer.start(std::chrono::milliseconds{100});
    timer.stop();
    QVERIFY(!timer.isActive());
    QTest::qWait(300);
    QCOMPARE(fired.size(), 0);
}

QTEST_GUILESS_MAIN(TestLongTimer)
#include "tst_longtimer.moc"
