// Which device each COMn of the port list leads to, and what its tooltip tells the technician.

#include "serial/portinventory.h"
#include "serial/portnames.h"
#include "serial/porttooltip.h"
#include "tests/support/fakeportinventory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks how COM numbers are assigned to serial devices and how each assignment is described,
// using made-up port lists instead of the machine's own. Rows of text become entries through
// Listing(), or entries go into a FakePortInventory, and the results are compared with the
// expected paths and tooltips. Environment variables named KV4627S_COM and a number override
// single ports. They are shared by the whole process, so they are cleared before and after each
// row. The sysfs test builds a small directory tree and follows its entries through
// WithUartFacts() and on into NumberedPorts().
void UnsetPortVariables() {
    // The range has to cover the highest port a row sets, COM25 in mapping_data(); a variable
    // beyond it would leak into later rows.
    for (int n = 1; n <= 25; ++n)
        qunsetenv(QByteArray("KV4627S_COM" + QByteArray::number(n)).constData());
}

// Unused where COMn is the Windows port of that name, which no variable overrides.
[[maybe_unused]] void SetPortVariable(int n, const QString& device) {
    qputenv(QByteArray("KV4627S_COM" + QByteArray::number(n)).constData(), device.toLocal8Bit());
}

// "/dev/ttyS1 ?" is a placeholder UART: its driver does not know its type.
QList<SerialPortEntry> Listing(const QStringList& devices) {
    QList<SerialPortEntry> entries;
    for (const QString& device : devices) {
        SerialPortEntry entry;
        entry.placeholder = device.endsWith(u" ?"_s);
        // The marker is two characters, a blank and a question mark, so "/dev/ttyS1 ?" becomes
        // "/dev/ttyS1" with placeholder set.
        entry.device = entry.placeholder ? device.chopped(2) : device;
        entries.append(entry);
    }
    return entries;
}

} // namespace

// The class carries Q_OBJECT inside a .cpp file, so the moc output has to be included at the end
// of that same file.
class TestPortNames : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each data row, which removes variables inherited from the shell
    // that started the test.
    void init() { UnsetPortVariables(); }
    // Runs even when a row fails: a failed QCOMPARE returns from the test function early, so
    // clean-up at the end of that function would be skipped.
    void cleanup() { UnsetPortVariables(); }

    void numbering_data();
    void numbering();
    void mapping_data();
    void mapping();
    void tooltips_data();
    void tooltips();
    void tooltipOfAWindowsPort();
    void uartFactsFromSysfs();
};

void TestPortNames::numbering_data() {
    QTest::addColumn<QStringList>("listed");   // as the system lists them, in its order
    QTest::addColumn<int>("variablePort");     // which KV4627S_COM<n> is set; 0: none
    QTest::addColumn<QString>("variablePath"); //
    QTest::addColumn<QStringList>("expected"); // COM1, COM2, …; the next one has no port

    QTest::newRow("no ports") << QStringList{} << 0 << QString() << QStringList{};
    // The three placeholders take no number, so the adapter is COM1 although ttyS0 is listed
    // before it.
    QTest::newRow("laptop with one adapter")
        << QStringList{u"/dev/ttyS0 ?"_s, u"/dev/ttyUSB0"_s, u"/dev/ttyS1 ?"_s, u"/dev/ttyS2 ?"_s}
        << 0 << QString() << QStringList{u"/dev/ttyUSB0"_s};
    // The listing order does not count: ttyS1 comes first in the list, yet ttyS0 is COM1.
    QTest::newRow("industrial PC without adapters")
        << QStringList{u"/dev/ttyS1"_s, u"/dev/ttyS3 ?"_s, u"/dev/ttyS0"_s, u"/dev/ttyS2 ?"_s} << 0
        << QString() << QStringList{u"/dev/ttyS0"_s, u"/dev/ttyS1"_s};
    // Fixes the order of the families: ttyUSB, ttyACM, ttyS, then ttyAMA, each sorted by its own
    // number. Eight devices are listed and seven numbered, because ttyS4 is a placeholder.
    QTest::newRow("two adapters and UARTs")
        << QStringList{u"/dev/ttyS0"_s,   u"/dev/ttyACM0"_s, u"/dev/ttyUSB1"_s, u"/dev/ttyS1"_s,
                       u"/dev/ttyAMA0"_s, u"/dev/ttyUSB0"_s, u"/dev/ttyS4 ?"_s, u"/dev/ttyACM1"_s}
        << 0 << QString()
        << QStringList{u"/dev/ttyUSB0"_s, u"/dev/ttyUSB1"_s, u"/dev/ttyACM0"_s, u"/dev/ttyACM1"_s,
                       u"/dev/ttyS0"_s,   u"/dev/ttyS1"_s,   u"/dev/ttyAMA0"_s};
    // Numbers are handed out without gaps, so ttyUSB2 becomes COM2, not COM3.
    QTest::newRow("numbering gap ttyUSB0 and ttyUSB2")
        << QStringList{u"/dev/ttyUSB2"_s, u"/dev/ttyUSB0"_s} << 0 << QString()
        << QStringList{u"/dev/ttyUSB0"_s, u"/dev/ttyUSB2"_s};
    // Suffixes compare as numbers. Compared as text, ttyUSB10 would come before ttyUSB2, and
    // ttyS10 before ttyS9.
    QTest::newRow("ttyUSB10 after ttyUSB2")
        << QStringList{u"/dev/ttyUSB10"_s, u"/dev/ttyUSB2"_s, u"/dev/ttyS10"_s, u"/dev/ttyS9"_s}
        << 0 << QString()
        << QStringList{u"/dev/ttyUSB2"_s, u"/dev/ttyUSB10"_s, u"/dev/ttyS9"_s, u"/dev/ttyS10"_s};
    QTest::newRow("ACM after USB")
        << QStringList{u"/dev/ttyACM0"_s, u"/dev/ttyUSB3"_s} << 0 << QString()
        << QStringList{u"/dev/ttyUSB3"_s, u"/dev/ttyACM0"_s};
    QTest::newRow("placeholder UARTs only")
        << QStringList{u"/dev/ttyS0 ?"_s, u"/dev/ttyS1 ?"_s, u"/dev/ttyS2 ?"_s, u"/dev/ttyS3 ?"_s}
        << 0 << QString() << QStringList{};
    // Without the variable COM2 would be ttyS0. The override replaces it and does not push it
    // along: COM3 is checked too and must have no device.
    QTest::newRow("variable overrides COM2 only")
        << QStringList{u"/dev/ttyS0"_s, u"/dev/ttyUSB0"_s} << 2 << u"/tmp/kv-com2"_s
        << QStringList{u"/dev/ttyUSB0"_s, u"/tmp/kv-com2"_s};
    QTest::newRow("variable gives COM1 a port where none is")
        << QStringList{} << 1 << u"/tmp/kv-com1"_s << QStringList{u"/tmp/kv-com1"_s};
}

void TestPortNames::numbering() {
    QFETCH(QStringList, listed);
    QFETCH(int, variablePort);
    QFETCH(QString, variablePath);
    QFETCH(QStringList, expected);

    const QList<SerialPortEntry> ports = Listing(listed);
    // Goes one past the expected list to prove that the numbering ends there; for an empty list
    // this still checks that COM1 has no device.
    for (int n = 1; n <= expected.size() + 1; ++n) {
        const QString want = n <= expected.size() ? expected[n - 1] : QString();
        // The variable's value is handed over only for its own port, as a lookup by port number in
        // the environment would give it.
        const QString variable = n == variablePort ? variablePath : QString();
        QCOMPARE(DeviceForPort(n, ports, variable), want);
    }

#ifndef Q_OS_WIN
    // The same through the window's entry point: the inventory in place and the environment.
    FakePortInventory inventory;
    inventory.entries = ports;
    if (variablePort > 0)
        SetPortVariable(variablePort, variablePath);
    for (int n = 1; n <= expected.size() + 1; ++n)
        QCOMPARE(DevicePathForPort(n), n <= expected.size() ? expected[n - 1] : QString());
#endif
}

void TestPortNames::mapping_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("mappedPort"); // which KV4627S_COM<n> is set; 0: none
    QTest::addColumn<QString>("device"); // "<present>": an existing file
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<QString>("expectedTooltip"); // empty: not checked

    // A machine with 25 real UARTs, ttyS0 to ttyS24, and no adapter.
    const QString present = QStringLiteral("<present>");
    QTest::newRow("COM1 unmapped is ttyS0") << 1 << 0 << QString() << "/dev/ttyS0" << QString();
    QTest::newRow("COM10 unmapped is ttyS9") << 10 << 0 << QString() << "/dev/ttyS9" << QString();
    QTest::newRow("COM25 unmapped is ttyS24") << 25 << 0 << QString() << "/dev/ttyS24" << QString();
    // The temporary file's name is known only at run time, so mapping() puts it in place of the
    // marker in the path and in the tooltip.
    QTest::newRow("COM1 mapped, device present")
        << 1 << 1 << present << present
        << QStringLiteral("COM1 \u2192 <present>（由 KV4627S_COM1 指定）\n当前用户可以读写此设备");
    QTest::newRow("COM10 mapped, device missing")
        << 10 << 10 << "/nonexistent/ttyUSB7"
        << "/nonexistent/ttyUSB7"
        << QStringLiteral(
               "COM10 \u2192 /nonexistent/ttyUSB7（由 KV4627S_COM10 指定）（设备不存在）");
    QTest::newRow("COM25 mapped, device present")
        << 25 << 25 << present << present
        << QStringLiteral(
               "COM25 \u2192 <present>（由 KV4627S_COM25 指定）\n当前用户可以读写此设备");
    // Here the variable is set, but to an empty text, which has to count as not set: COM1 stays
    // ttyS0.
    QTest::newRow("COM1 with an empty variable falls back")
        << 1 << 1 << QString() << "/dev/ttyS0" << QString();
    QTest::newRow("COM2 mapped leaves COM1 alone") << 1 << 2 << "/dev/ttyUSB0"
                                                   << "/dev/ttyS0" << QString();
    // The name KV4627S_COM10 begins with KV4627S_COM1, so this row catches a lookup that matches
    // only the beginning of the name.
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
    // The file must be opened before its name is read, since QTemporaryFile settles the unique
    // name and creates the file at that point.
    QVERIFY(file.open());
    const QString presentPath = file.fileName();
    // Takes its argument by value because replace() changes the string in place; the fetched row
    // data stays as it was.
    const auto resolve = [&](QString s) {
        return s.replace(QStringLiteral("<present>"), presentPath);
    };

    FakePortInventory inventory;
    // Entry n is ttyS<n>, counted from 0, while ports count from 1, hence COM10 leads to ttyS9.
    for (int n = 0; n < 25; ++n)
        inventory.entries.append({u"/dev/ttyS%1"_s.arg(n), QString(), QString()});
    inventory.accessOf.insert(presentPath, DeviceAccess::Granted);

    if (mappedPort > 0)
        SetPortVariable(mappedPort, resolve(device));

    QCOMPARE(DevicePathForPort(port), resolve(expectedPath));
    if (!expectedTooltip.isEmpty())
        QCOMPARE(PortTooltip(port), resolve(expectedTooltip));
#endif
}

void TestPortNames::tooltips_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("variable"); // KV4627S_COM<port>; empty: unset
    // Passed as an int and cast back to DeviceAccess in tooltips().
    QTest::addColumn<int>("access");       // DeviceAccess of the device COMn leads to
    QTest::addColumn<QString>("expected");

    const int granted = int(DeviceAccess::Granted);
    const int denied = int(DeviceAccess::Denied);
    const int missing = int(DeviceAccess::Missing);
    const QString adapter = u"FT232R USB UART，序列号 A10K3XYZ"_s;
    const QString remedy =
        u"当前用户无权读写此设备\n把当前用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录"_s;

    QTest::newRow("adapter the user may open")
        << 1 << QString() << granted
        << u"COM1 → /dev/ttyUSB0\n"_s + adapter + u"\n当前用户可以读写此设备"_s;
    QTest::newRow("adapter the user may not open")
        << 1 << QString() << denied << u"COM1 → /dev/ttyUSB0\n"_s + adapter + u"\n"_s + remedy;
    // COM1 goes to the adapter, so ttyS0 is COM2. With neither description nor serial number, the
    // tooltip leaves that line out instead of showing an empty one.
    QTest::newRow("UART without a description")
        << 2 << QString() << granted << u"COM2 → /dev/ttyS0\n当前用户可以读写此设备"_s;
    QTest::newRow("UART the user may not open")
        << 2 << QString() << denied << u"COM2 → /dev/ttyS0\n"_s + remedy;
    // No device path results here, so the access value is never entered in the inventory; the
    // tooltip explains how to name a device instead.
    QTest::newRow("no port behind COM3")
        << 3 << QString() << missing
        << u"COM3：没有对应的串口\n可用环境变量指定设备，例如 KV4627S_COM3=/dev/ttyUSB0"_s;
    // The description still appears when the device comes from the variable, because the path is
    // one the inventory lists.
    QTest::newRow("variable names the adapter")
        << 3 << u"/dev/ttyUSB0"_s << granted
        << u"COM3 → /dev/ttyUSB0（由 KV4627S_COM3 指定）\n"_s + adapter +
               u"\n当前用户可以读写此设备"_s;
    QTest::newRow("variable names a missing device")
        << 3 << u"/dev/ttyUSB7"_s << missing
        << u"COM3 → /dev/ttyUSB7（由 KV4627S_COM3 指定）（设备不存在）"_s;
    QTest::newRow("port 0") << 0 << QString() << granted << QString();
}

void TestPortNames::tooltips() {
#ifdef Q_OS_WIN
    QSKIP("Windows opens COMn by its own name");
#else
    QFETCH(int, port);
    QFETCH(QString, variable);
    QFETCH(int, access);
    QFETCH(QString, expected);

    FakePortInventory inventory;
    // The placeholder stands first and the adapter last, so the expected numbers come out only if
    // the list is filtered and sorted.
    inventory.entries = {{u"/dev/ttyS1"_s, QString(), QString(), true},
                         {u"/dev/ttyS0"_s, QString(), QString(), false},
                         {u"/dev/ttyUSB0"_s, u"FT232R USB UART"_s, u"A10K3XYZ"_s, false}};
    if (!variable.isEmpty())
        SetPortVariable(port, variable);
    // Access is recorded by device path, so the port has to be resolved first, after the variable
    // is set. Port 0 and an unmapped COM3 give an empty path and record nothing.
    const QString device = DevicePathForPort(port);
    if (!device.isEmpty())
        inventory.accessOf.insert(device, DeviceAccess(access));

    QCOMPARE(PortTooltip(port), expected);
#endif
}

// Windows opens COMn by its own name: the tooltip names it once, with what the system knows.
void TestPortNames::tooltipOfAWindowsPort() {
    // The facts are filled in by hand, with no inventory or environment, so this test runs on
    // every platform.
    PortFacts facts;
    facts.port = 3;
    facts.device = u"COM3"_s;
    facts.description = u"USB Serial Port"_s;
    facts.serialNumber = u"A10K3XYZ"_s;
    QCOMPARE(PortTooltipText(facts), u"COM3\nUSB Serial Port，序列号 A10K3XYZ"_s);
}

// The kernel's view of its UARTs, as sysfs shows it: ttyS0 a 16550A, ttyS1 and ttyS3
// placeholders, ttyS2 a 16550A that the listing left out (held by another program, or not
// ours to open), ttyS4 a UART without a device node, ttyUSB0 an adapter (no UART type).
void TestPortNames::uartFactsFromSysfs() {
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString ttyClass = root.filePath(u"class"_s);
    const QString dev = root.filePath(u"dev"_s);
    const QList<std::pair<QString, QString>> types{{u"ttyS0"_s, u"4\n"_s}, {u"ttyS1"_s, u"0\n"_s},
                                                   {u"ttyS2"_s, u"4\n"_s}, {u"ttyS3"_s, u"0\n"_s},
                                                   {u"ttyS4"_s, u"4\n"_s}, {u"ttyUSB0"_s, {}}};
    for (const auto& [name, type] : types) {
        QVERIFY(QDir().mkpath(ttyClass + u'/' + name));
        // An adapter gets its directory but no type file, which is how the tree tells it from a
        // UART.
        if (!type.isEmpty()) {
            QFile file(ttyClass + u'/' + name + u"/type"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(type.toLatin1());
        }
        if (name != u"ttyS4"_s) {
            QVERIFY(QDir().mkpath(dev));
            QFile node(dev + u'/' + name);
            // Opening for writing creates an empty ordinary file, which stands in for the device
            // node.
            QVERIFY(node.open(QIODevice::WriteOnly));
        }
    }

    const QList<SerialPortEntry> listed{{dev + u"/ttyS0"_s, QString(), QString()},
                                        {dev + u"/ttyS1"_s, QString(), QString()},
                                        {dev + u"/ttyUSB0"_s, u"CP2102"_s, u"0001"_s}};
    const QList<SerialPortEntry> facts = WithUartFacts(listed, ttyClass, dev);

    QStringList seen;
    for (const SerialPortEntry& entry : facts)
        seen << QDir(dev).relativeFilePath(entry.device) + (entry.placeholder ? u" ?"_s : u""_s);
    // ttyS2 is added after the listed entries, ttyS1 is kept but marked, and ttyS3 and ttyS4 are
    // not added. The extra parentheses keep the preprocessor from splitting the braced list at its
    // commas.
    QCOMPARE(seen, (QStringList{u"ttyS0"_s, u"ttyS1 ?"_s, u"ttyUSB0"_s, u"ttyS2"_s}));
    // Index 2 is the adapter, as the comparison above has established; its description must
    // survive the merge.
    QCOMPARE(facts[2].description, u"CP2102"_s);

    QStringList numbered;
    for (const SerialPortEntry& entry : NumberedPorts(facts))
        numbered << QDir(dev).relativeFilePath(entry.device);
    // Numbering drops the marked ttyS1 and moves the adapter to the front, so the recovered ttyS2
    // becomes COM3.
    QCOMPARE(numbered, (QStringList{u"ttyUSB0"_s, u"ttyS0"_s, u"ttyS2"_s}));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestPortNames)
#include "tst_portnames.moc"
