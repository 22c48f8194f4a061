#include "serial/portnames.h"

#include <QTemporaryFile>
#include <QTest>

class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    void mapping_data();
    void mapping();
};

void TestPortNames::mapping_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("mappedPort"); // which KV4627S_COM<n> is set; 0: none
    QTest::addColumn<QString>("device"); // "<present>": an existing file
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QString>("expectedTooltip"); // empty: not checked

    const QString present = QStringLiteral("<present>");
    QTest::newRow("COM1 unmapped is ttyS0") << 1 << 0 << QString() << "/dev/ttyS0" << QString();
    QTest::newRow("COM10 unmapped is ttyS9") << 10 << 0 << QString() << "/dev/ttyS9" << QString();
    QTest::newRow("COM25 unmapped is ttyS24") << 25 << 0 << QString() << "/dev/ttyS24" << QString();
    QTest::newRow("COM1 mapped, device present")
        << 1 << 1 << present << present << QStringLiteral("COM1 \u2192 <present>（设备存在）");
    QTest::newRow("COM10 mapped, device missing")
        << 10 << 10 << "/nonexistent/ttyUSB7"
        << "/nonexistent/ttyUSB7"
        << QStringLiteral("COM10 \u2192 /nonexistent/ttyUSB7（设备不存在）");
    QTest::newRow("COM25 mapped, device present")
        << 25 << 25 << present << present << QStringLiteral("COM25 \u2192 <present>（设备存在）");
    QTest::newRow("COM1 with an empty variable falls back")
        << 1 << 1 << QString() << "/dev/ttyS0" << QString();
    QTest::newRow("COM2 mapped leaves COM1 alone") << 1 << 2 << "/dev/ttyUSB0"
                                                   << "/dev/ttyS0" << QString();
    QTest::newRow("COM10 is not COM1 mapped") << 10 << 1 << "/dev/ttyUSB0"
                                              << "/dev/ttyS9" << QString();
    QTest::newRow("port 0 has no device") << 0 << 0 << QString() << QString() << QString();
}

void TestPortNames::mapping() {
#ifdef Q_OS_WIN
    QSKIP("Windows opens COMn by its own name");
#else
    QFETCH(int, port);
    QFETCH(int, mappedPort);
    QFETCH(QString, device);
    QFETCH(QString, expectedPath);
    QFETCH(QString, expectedTooltip);

    QTemporaryFile file;
    QVERIFY(file.open());
    const QString presentPath = file.fileName();
    const auto resolve = [&](QString s) {
        return s.replace(QStringLiteral("<present>"), presentPath);
    };

    for (int n = 1; n <= 25; ++n)
        qunsetenv(QByteArray("KV4627S_COM" + QByteArray::number(n)).constData());
    if (mappedPort > 0)
        qputenv(QByteArray("KV4627S_COM" + QByteArray::number(mappedPort)).constData(),
                resolve(device).toLocal8Bit());

    QCOMPARE(DevicePathForPort(port), resolve(expectedPath));
    if (!expectedTooltip.isEmpty())
        QCOMPARE(PortTooltip(port), resolve(expectedTooltip));
    if (mappedPort > 0)
        qunsetenv(QByteArray("KV4627S_COM" + QByteArray::number(mappedPort)).constData());
#endif
}

QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
