// The one rule of a write to 250, by device: a port named COMn, the path it leads to typed by
// hand and a link to that path are one line, and two sensors seen on it forbid the write
// whichever name the target uses.

#include "calibrating/linecensus.h"
#include "sensorlink/porttarget.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestLineCensus : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void mayWrite_data();
    void mayWrite();

private:
    QTemporaryDir m_dir;
    QString m_device; // stands for /dev/ttyUSB0
    QString m_other;  // another adapter
};

void TestLineCensus::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_device = m_dir.filePath(u"ttyUSB0"_s);
    m_other = m_dir.filePath(u"ttyUSB1"_s);
    for (const QString& path : {m_device, m_other}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
#ifdef Q_OS_UNIX
    // As udev names an adapter under /dev/serial/by-id; Windows has no such links.
    QVERIFY(QFile::link(m_device, m_dir.filePath(u"by-id-adapter"_s)));
#endif
    qputenv("KV4627S_COM3", m_device.toLocal8Bit());
}

void TestLineCensus::cleanupTestCase() {
    qunsetenv("KV4627S_COM3");
}

// Find saw sensors on the ports named in `found` (as the technician names them); the target
// is the port typed in the sensor bar.
void TestLineCensus::mayWrite_data() {
    QTest::addColumn<QStringList>("found");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("sensors");
    QTest::addColumn<bool>("mayWrite");

    QTest::newRow("one sensor on COM3, target COM3")
        << QStringList{u"COM3"_s} << u"COM3"_s << 1 << true;
    QTest::newRow("two on COM3, target COM3")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"COM3"_s << 2 << false;
#ifdef Q_OS_WIN
    // On Windows the port's name is the device.
    QTest::newRow("two on COM3, target com3 in small letters")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"com3"_s << 2 << false;
    QTest::newRow("two on COM3, target \\\\.\\COM3")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"\\\\.\\COM3"_s << 2 << false;
    QTest::newRow("two on COM3, target COM4")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"COM4"_s << 0 << true;
#else
    QTest::newRow("two on COM3, its device typed by hand")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"@ttyUSB0"_s << 2 << false;
#ifdef Q_OS_UNIX
    QTest::newRow("two on COM3, a link to its device typed")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"@by-id-adapter"_s << 2 << false;
#endif
    QTest::newRow("two on the device typed, target com3 in small letters")
        << QStringList{u"@ttyUSB0"_s, u"@ttyUSB0"_s} << u"com3"_s << 2 << false;
    QTest::newRow("two on COM3, target another adapter")
        << QStringList{u"COM3"_s, u"COM3"_s} << u"@ttyUSB1"_s << 0 << true;
#endif
    QTest::newRow("nothing found") << QStringList{} << u"COM3"_s << 0 << true;
}

void TestLineCensus::mayWrite() {
    QFETCH(QStringList, found);
    QFETCH(QString, target);
    QFETCH(int, sensors);
    QFETCH(bool, mayWrite);

    // "@name" is a path in the temporary folder, typed as is.
    const auto port = [this](const QString& text) {
        return text.startsWith(u'@') ? m_dir.filePath(text.mid(1)) : text;
    };
    LineCensus census;
    for (const QString& name : found)
        census.add(ResolvePort(port(name)).device);
    const QString device = ResolvePort(port(target)).device;
    QCOMPARE(census.sensorsOn(device), sensors);
    QCOMPARE(census.mayWrite(device), mayWrite);
}

QTEST_GUILESS_MAIN(TestLineCensus)
#include "tst_linecensus.moc"
