#include "bench/replyaccount.h"

#include <QTest>

// The soak's check of receive events against the replies shown: one event per reply, and at
// most one more for each reply the line delivered too late for its poll.
class TestReplyAccount : public QObject {
    Q_OBJECT

private slots:
    void eventsFitReplies_data() {
        struct Row {
            const char* name;
            qint64 events;
            qsizetype decoded;
            qsizetype late;
            bool fits;
        };
        // Ten minutes of polling at 50 ms shows some 12,000 replies.
        const Row rows[] = {
            {"no late reply, one event per reply", 12000, 12000, 0, true},
            {"one late reply, one extra event", 12001, 12000, 1, true},
            {"late replies that split no event", 12000, 12000, 3, true},
            {"an extra event, no late reply", 12001, 12000, 0, false},
            {"two extra events, one late reply", 12002, 12000, 1, false},
            {"a reply shown without its event", 11999, 12000, 1, false},
        };
        QTest::addColumn<qint64>("events");
        QTest::addColumn<qsizetype>("decoded");
        QTest::addColumn<qsizetype>("late");
        QTest::addColumn<bool>("fits");
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.events << row.decoded << row.late << row.fits;
    }

    void eventsFitReplies() {
        QFETCH(qint64, events);
        QFETCH(qsizetype, decoded);
        QFETCH(qsizetype, late);
        QFETCH(bool, fits);
        QCOMPARE(EventsFitReplies(events, static_cast<std::size_t>(decoded),
                                  static_cast<std::size_t>(late)),
                 fits);
    }
};

QTEST_APPLESS_MAIN(TestReplyAccount)
#include "tst_replyaccount.moc"
