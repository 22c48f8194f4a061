// The on-disk queue over a real SQLite file: order, removal only of what is acknowledged, the
// limit with its counter, and what a reopened file still holds.
#include "gateway/readingqueue.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TestReadingQueue : public QObject {
    Q_OBJECT

private slots:
    void readingsGoOutInOrderAndLeaveOnlyWhenRemoved();
    void beyondTheLimitTheOldestAreDroppedAndCounted();
    void aReopenedFileKeepsItsReadingsAndCount();
    void theFileIsInWalMode();
    void aFolderThatCannotBeMadeIsAnError();
};

void TestReadingQueue::readingsGoOutInOrderAndLeaveOnlyWhenRemoved() {
    QTemporaryDir dir;
    ReadingQueue queue;
    QVERIFY2(queue.open(dir.filePath(QStringLiteral("q/queue.sqlite")), 1000),
             qPrintable(queue.errorText()));
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << queue.append(QStringLiteral("t/%1").arg(i), QByteArray::number(i));
    QVERIFY(std::is_sorted(ids.cbegin(), ids.cend()));
    QCOMPARE(queue.size(), 5);

    const QList<ReadingQueue::Entry> first = queue.next(0, 3);
    QCOMPARE(first.size(), 3);
    QCOMPARE(first[0].payload, QByteArray("0"));
    QCOMPARE(first[2].topic, QStringLiteral("t/2"));
    // Acknowledged out of order: only those leave, the rest keep their place.
    QVERIFY(queue.remove(ids[1]));
    QCOMPARE(queue.size(), 4);
    const QList<ReadingQueue::Entry> rest = queue.next(0, 10);
    QCOMPARE(rest.size(), 4);
    QCOMPARE(rest[0].id, ids[0]);
    QCOMPARE(rest[1].id, ids[2]);
    QCOMPARE(queue.next(ids[3], 10).size(), 1);
}

void TestReadingQueue::beyondTheLimitTheOldestAreDroppedAndCounted() {
    QTemporaryDir dir;
    ReadingQueue queue;
    QVERIFY(queue.open(dir.filePath(QStringLiteral("queue.sqlite")), 1000));
    for (int i = 0; i < 1005; ++i)
        QVERIFY(queue.append(QStringLiteral("t"), QByteArray::number(i)) > 0);
    QCOMPARE(queue.size(), 1000);
    QCOMPARE(queue.dropped(), 5);
    QCOMPARE(queue.next(0, 1).at(0).payload, QByteArray("5"));
}

void TestReadingQueue::aReopenedFileKeepsItsReadingsAndCount() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.sqlite"));
    qint64 last = 0;
    {
        ReadingQueue queue;
        QVERIFY(queue.open(path, 2000));
        for (int i = 0; i < 1500; ++i)
            last = queue.append(QStringLiteral("t"), QByteArray::number(i));
    }
    // A smaller limit at the next start drops the oldest at once, and counts them.
    ReadingQueue queue;
    QVERIFY2(queue.open(path, 1000), qPrintable(queue.errorText()));
    QCOMPARE(queue.size(), 1000);
    QCOMPARE(queue.dropped(), 500);
    QCOMPARE(queue.next(0, 1).at(0).payload, QByteArray("500"));
    // Ids never come back: a reading queued after a restart still sorts after the old ones.
    QVERIFY(queue.remove(last));
    QVERIFY(queue.append(QStringLiteral("t"), "new") > last);
}

void TestReadingQueue::theFileIsInWalMode() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.sqlite"));
    ReadingQueue queue;
    QVERIFY(queue.open(path, 1000));
    QVERIFY(queue.append(QStringLiteral("t"), "x") > 0);
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("look"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery mode(db);
        QVERIFY(mode.exec(QStringLiteral("PRAGMA journal_mode")) && mode.next());
        QCOMPARE(mode.value(0).toString(), QStringLiteral("wal"));
        // Committed, so another connection (a restarted gateway) sees it.
        QSqlQuery count(db);
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM readings")) && count.next());
        QCOMPARE(count.value(0).toInt(), 1);
    }
    QSqlDatabase::removeDatabase(QStringLiteral("look"));
}

void TestReadingQueue::aFolderThatCannotBeMadeIsAnError() {
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    ReadingQueue queue;
    QVERIFY(!queue.open(dir.filePath(QStringLiteral("file/queue.sqlite")), 1000));
    QVERIFY(!queue.errorText().isEmpty());
}

QTEST_GUILESS_MAIN(TestReadingQueue)
#include "tst_readingqueue.moc"
