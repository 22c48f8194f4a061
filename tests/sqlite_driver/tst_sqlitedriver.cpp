// Qt SQL's SQLite driver as the assistant's history needs it, wherever the test runs (under
// Wine: the driver and the SQLite linked into it as the Windows package ships them): a real
// file in WAL mode, a chamber-load's rows written in one transaction and read back exactly by
// another connection, a reader's snapshot kept while a write commits beside it, and every row
// still there once the file was closed and opened again.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// One named connection to the file, closed and removed with the object. Queries made on it
// must be gone before it goes.
class Connection {
public:
    explicit Connection(const QString& path) : m_name(u"history-%1"_s.arg(++s_count)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qWarning("opening %s: %s", qPrintable(path), qPrintable(db.lastError().text()));
    }
    ~Connection() {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

    bool exec(const QString& sql) const {
        QSqlQuery query(db());
        if (query.exec(sql))
            return true;
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return false;
    }

    // The first column of the first row, or an invalid value (with the reason in the log).
    QVariant value(const QString& sql) const {
        QSqlQuery query(db());
        if (query.exec(sql) && query.next())
            return query.value(0);
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        return {};
    }

private:
    static inline int s_count = 0;
    QString m_name;
};

struct Row {
    QString sensor;
    double temperature;
    qint64 takenMs;
    QByteArray reply;
};

const QList<Row> kRows{
    {u"COM3 地址 7 温湿度"_s, 25.004999999999999, 1'797'566'400'123,
     QByteArray::fromHex("0703040a0f")},
    {u"COM12 地址 247"_s, -40.0, 1'797'566'401'000, QByteArray("\x00\xff\x00", 3)},
    {u"/dev/ttyUSB0 \"quoted\", comma"_s, 0.1 + 0.2, -1, QByteArray()},
};

} // namespace

class TestSqliteDriver : public QObject {
    Q_OBJECT

private slots:
    void driverIsThereAndThreadSafe();
    void rowsSurviveWalWriteReadAndReopen();
    void readerKeepsItsSnapshotWhileAWriteCommits();
};

void TestSqliteDriver::driverIsThereAndThreadSafe() {
    QVERIFY2(QSqlDatabase::drivers().contains(u"QSQLITE"_s),
             qPrintable(QSqlDatabase::drivers().join(u", "_s)));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Connection c(dir.filePath(u"history.sqlite"_s));
    QVERIFY(c.db().isOpen());
    // The history may be written from another thread than the window's.
    QSqlQuery options(c.db());
    QVERIFY(options.exec(u"PRAGMA compile_options"_s));
    QStringList all;
    while (options.next())
        all << options.value(0).toString();
    QVERIFY2(all.contains(u"THREADSAFE=1"_s), qPrintable(all.join(u' ')));
}

void TestSqliteDriver::rowsSurviveWalWriteReadAndReopen() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"history.sqlite"_s);
    {
        Connection writer(path);
        QCOMPARE(writer.value(u"PRAGMA journal_mode=WAL"_s).toString(), u"wal"_s);
        QVERIFY(writer.exec(u"CREATE TABLE reading (sensor TEXT NOT NULL, temperature REAL, "
                            u"taken_ms INTEGER, reply BLOB, note TEXT)"_s));
        QVERIFY(writer.db().transaction());
        {
            QSqlQuery insert(writer.db());
            QVERIFY(insert.prepare(u"INSERT INTO reading VALUES (?, ?, ?, ?, ?)"_s));
            for (const Row& row : kRows) {
                insert.addBindValue(row.sensor);
                insert.addBindValue(row.temperature);
                insert.addBindValue(row.takenMs);
                insert.addBindValue(row.reply);
                insert.addBindValue(QVariant(QMetaType::fromType<QString>())); // NULL
                QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
            }
        }
        QVERIFY(writer.db().commit());
        QVERIFY(QFile::exists(path + u"-wal"_s));

        // Another connection, as the window reads what the command line logs.
        Connection reader(path);
        QCOMPARE(reader.value(u"PRAGMA journal_mode"_s).toString(), u"wal"_s);
        QSqlQuery select(reader.db());
        QVERIFY(select.exec(
            u"SELECT sensor, temperature, taken_ms, reply, note FROM reading ORDER BY rowid"_s));
        for (const Row& row : kRows) {
            QVERIFY(select.next());
            QCOMPARE(select.value(0).toString(), row.sensor);
            const double temperature = select.value(1).toDouble();
            // Exact: QCOMPARE would compare doubles fuzzily.
            QVERIFY2(temperature == row.temperature, QByteArray::number(temperature, 'g', 17));
            QCOMPARE(select.value(2).toLongLong(), row.takenMs);
            QCOMPARE(select.value(3).toByteArray(), row.reply);
            QVERIFY(select.isNull(4));
        }
        QVERIFY(!select.next());
    }
    // The last connection's close moves the log into the file itself and removes it.
    QVERIFY(!QFile::exists(path + u"-wal"_s));
    Connection reopened(path);
    QCOMPARE(reopened.value(u"SELECT count(*) FROM reading"_s).toInt(), kRows.size());
    QCOMPARE(reopened.value(u"SELECT sensor FROM reading WHERE taken_ms = -1"_s).toString(),
             kRows[2].sensor);
    QCOMPARE(reopened.value(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
}

void TestSqliteDriver::readerKeepsItsSnapshotWhileAWriteCommits() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"history.sqlite"_s);
    Connection writer(path);
    QCOMPARE(writer.value(u"PRAGMA journal_mode=WAL"_s).toString(), u"wal"_s);
    QVERIFY(writer.exec(u"CREATE TABLE reading (taken_ms INTEGER)"_s));
    QVERIFY(writer.exec(u"INSERT INTO reading VALUES (1)"_s));

    Connection reader(path);
    QVERIFY(reader.db().transaction());
    QCOMPARE(reader.value(u"SELECT count(*) FROM reading"_s).toInt(), 1);
    // With a rollback journal this commit would wait for the reader and fail as busy.
    QVERIFY(writer.exec(u"INSERT INTO reading VALUES (2)"_s));
    QCOMPARE(reader.value(u"SELECT count(*) FROM reading"_s).toInt(), 1);
    QVERIFY(reader.db().commit());
    QCOMPARE(reader.value(u"SELECT count(*) FROM reading"_s).toInt(), 2);
}

QTEST_GUILESS_MAIN(TestSqliteDriver)
#include "tst_sqlitedriver.moc"
