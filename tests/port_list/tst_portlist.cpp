// The window takes its ports from the inventory in place: start-up opens the first adapter,
// an adapter plugged in later is found at the next open or port selection, and the port
// list's tooltips tell what each entry leads to. The made-up devices are links to
// pseudo-terminals, so the bytes show which device was opened.

#include "serial/qtcommcontrol.h"
#include "tests/support/fakeportinventory.h"
#include "tests/support/messagerecorder.h"
#include "window/mainwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <memory>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A made-up serial device: a link with a device's name to a pseudo-terminal, whose master
// end the test writes to as the sensor would.
class Device {
public:
    Device(const QString& dir, const QString& name) : m_path(dir + u'/' + name) {
        char slave[256] = {};
        int slaveFd = -1;
        if (::openpty(&m_master, &slaveFd, slave, nullptr, nullptr) != 0)
            return;
        termios t{};
        ::tcgetattr(slaveFd, &t);
        ::cfmakeraw(&t); // nothing may echo back before the window opens the port
        ::tcsetattr(slaveFd, TCSANOW, &t);
        ::close(slaveFd);
        if (!QFile::link(QString::fromLocal8Bit(slave), m_path))
            m_path.clear();
    }
    ~Device() {
        if (m_master >= 0)
            ::close(m_master);
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool isValid() const { return m_master >= 0 && !m_path.isEmpty(); }
    QString path() const { return m_path; }
    bool send(char byte) const { return ::write(m_master, &byte, 1) == 1; }

private:
    int m_master = -1;
    QString m_path;
};

} // namespace

class TestPortList : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void startUpOpensTheFirstAdapter();
    void anAdapterPluggedInLaterIsFoundAtTheNextOpen();

private:
    FrmMain& f() { return m_window->form(); }
    QString tooltip(int row) const {
        return m_window->form().Combo1->itemData(row, Qt::ToolTipRole).toString();
    }
    // Sends a byte on the device's line and waits until the window shows it received.
    bool windowReceivesFrom(const Device& device, char byte, const QString& text);
    void pickPort(int row);

    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for each test's devices
    std::unique_ptr<FakePortInventory> m_inventory;
    std::unique_ptr<QtCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
    MessageRecorder m_messages;
};

void TestPortList::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    for (int n = 1; n <= 25; ++n)
        qunsetenv(QByteArray("KV4627S_COM" + QByteArray::number(n)).constData());
    m_inventory = std::make_unique<FakePortInventory>();
    m_port = std::make_unique<QtCommControl>();
    m_window = std::make_unique<MainWindow>(*m_port);
    m_messages.messages.clear();
    m_messages.recordMessagesOf(f());
}

void TestPortList::cleanup() {
    m_window.reset();
    m_port.reset();
    m_inventory.reset();
    m_dir.reset();
}

bool TestPortList::windowReceivesFrom(const Device& device, char byte, const QString& text) {
    if (!device.send(byte))
        return false;
    return QTest::qWaitFor([&] { return f().txtState->toPlainText().contains(text); }, 20000);
}

void TestPortList::pickPort(int row) {
    QComboBox* ports = f().Combo1;
    ports->showPopup();
    QAbstractItemView* view = ports->view();
    QVERIFY(QTest::qWaitFor([&] { return view->isVisible(); }, 10000));
    const QModelIndex entry = ports->model()->index(row, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
    QTRY_COMPARE_WITH_TIMEOUT(ports->currentIndex(), row, 10000);
}

// A laptop's UART and an adapter: the adapter is COM1, and start-up opens it.
void TestPortList::startUpOpensTheFirstAdapter() {
    Device uart(m_dir->path(), u"ttyS0"_s);
    Device adapter(m_dir->path(), u"ttyUSB0"_s);
    QVERIFY(uart.isValid() && adapter.isValid());
    m_inventory->entries = {{uart.path(), QString(), QString()},
                            {m_dir->filePath(u"ttyS1"_s), QString(), QString(), true},
                            {adapter.path(), u"USB-RS485 Converter"_s, u"A10K3XYZ"_s}};
    m_inventory->accessOf = {{uart.path(), DeviceAccess::Denied},
                             {adapter.path(), DeviceAccess::Granted}};

    m_window->load();
    QVERIFY(m_port->portOpen().value_or(false));
    QVERIFY(windowReceivesFrom(adapter, '\x5A', u"5A"_s));
    QVERIFY(m_messages.messages.isEmpty());

    QCOMPARE(tooltip(0), u"COM1 → "_s + adapter.path() +
                             u"\nUSB-RS485 Converter，序列号 A10K3XYZ\n当前用户可以读写此设备"_s);
    QCOMPARE(
        tooltip(1),
        u"COM2 → "_s + uart.path() +
            u"\n当前用户无权读写此设备\n把当前用户加入 dialout 组：sudo usermod -aG dialout $USER，然后重新登录"_s);
    QCOMPARE(tooltip(2),
             u"COM3：没有对应的串口\n可用环境变量指定设备，例如 KV4627S_COM3=/dev/ttyUSB0"_s);
}

// Nothing plugged in at start: COM1 opens nothing and 打开串口 fails as for any missing port.
// The adapter plugged in then is COM1 at the next press; a second one is COM2 when picked.
void TestPortList::anAdapterPluggedInLaterIsFoundAtTheNextOpen() {
    Device first(m_dir->path(), u"ttyUSB0"_s);
    Device second(m_dir->path(), u"ttyUSB1"_s);
    QVERIFY(first.isValid() && second.isValid());

    m_window->load();
    QVERIFY(!m_port->portOpen().value_or(true));
    QVERIFY(m_messages.messages.isEmpty());
    QVERIFY2(tooltip(0).startsWith(u"COM1：没有对应的串口"_s), qPrintable(tooltip(0)));

    f().cmdCom->click();
    QCOMPARE(m_messages.messageTexts(), QStringList{u"串口已打开或被占用！"_s});
    QVERIFY(!m_port->portOpen().value_or(true));

    m_inventory->entries = {{first.path(), QString(), QString()}};
    m_inventory->accessOf = {{first.path(), DeviceAccess::Granted}};
    QVERIFY(tooltip(0).startsWith(u"COM1 → "_s + first.path()));
    f().cmdCom->click();
    QCOMPARE(m_messages.messages.size(), 1);
    QVERIFY(m_port->portOpen().value_or(false));
    QVERIFY(windowReceivesFrom(first, '\x11', u"11"_s));

    m_inventory->entries.append({second.path(), QString(), QString()});
    pickPort(1);
    QVERIFY(m_port->portOpen().value_or(false));
    QVERIFY(windowReceivesFrom(second, '\x22', u"22"_s));
    QCOMPARE(m_messages.messages.size(), 1);
}

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
