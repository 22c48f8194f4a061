// The Windows build of the calibration assistant's window on QSerialPort's Windows backend,
// run under Wine with COM1 mapped to the simulated sensor's pseudo-terminal, the sensor at
// 4800 baud and address 7 (run-windows-endtoend.sh starts it and maps the port). A technician's
// first minutes with a sensor of unknown rate: Find locates it, Watch shows its readings.
#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/hexlog.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/watchpage.h"
#include "assistantwindow/watchsession.h"
#include "tests/assistant_window/recordingmessenger.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontInfo>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPatience = 60000;       // ms: Wine under a loaded machine
constexpr int kWineExtraWaitMs = 2000; // ms: see where Find starts

// Selects the number of a spin box and types another, as a technician does.
void Type(QAbstractSpinBox* field, const QString& number) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, number);
}

// How many pixel columns of the edit field carry ink, as Windows drew it: a value drawn outside
// the field, or not at all, leaves none; a text cursor alone leaves one.
int InkColumns(QLineEdit* edit) {
    const QImage image = edit->grab().toImage();
    const int base = qGray(edit->palette().color(QPalette::Base).rgb());
    int columns = 0;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (std::abs(qGray(image.pixel(x, y)) - base) > 64) {
                ++columns;
                break;
            }
        }
    }
    return columns;
}

} // namespace

class TestAssistantWindowsEndToEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void findLocatesTheSensorAt4800();
    void watchShowsReadings();

private:
    // The screen as Windows draws it, into KV_SCREENSHOTS when it is set.
    void shoot(const QString& name);

    QTemporaryDir m_dir;
    RecordingMessenger* m_messenger = nullptr;
    std::unique_ptr<AssistantWindow> m_window;
};

void TestAssistantWindowsEndToEnd::initTestCase() {
    if (qEnvironmentVariableIsEmpty("KV_SIM_LOG"))
        QSKIP("needs the simulated sensor behind COM1: run it through run-windows-endtoend.sh");
    QVERIFY(m_dir.isValid());
    // Qt loads its image format plugins at the first save. Under Wine that load stalled for
    // good in 3 runs of 12 when it came while the serial port's threads were busy (no plugin
    // DLL loaded, the screenshot left empty), so they are loaded before any port opens.
    QVERIFY(QImageWriter::supportedImageFormats().contains("png"));
    // The settings of this run stay in the temporary folder, out of the prefix's registry.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setOrganizationName(u"kv4627s-test"_s);
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
    auto messenger = std::make_unique<RecordingMessenger>();
    m_messenger = messenger.get();
    m_window = std::make_unique<AssistantWindow>(std::move(messenger));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestAssistantWindowsEndToEnd::cleanupTestCase() {
    m_window.reset();
}

void TestAssistantWindowsEndToEnd::findLocatesTheSensorAt4800() {
    FindPage* find = m_window->findPage();
    find->refreshPorts();
    m_window->steps()->setCurrentIndex(0);
    // Wine names the machine's own serial ports too (its first /dev/ttyS* becomes COM2 here).
    // Nothing answers there, so Find would sweep all 247 addresses at four rates on it, more
    // than a minute: only COM1 is ticked, as a technician ticks the port the sensor is on.
    QListWidget* ports = find->portList();
    QStringList listed;
    for (int i = 0; i < ports->count(); ++i) {
        QListWidgetItem* item = ports->item(i);
        listed << item->text();
        item->setCheckState(item->text() == u"COM1"_s ? Qt::Checked : Qt::Unchecked);
    }
    QVERIFY2(listed.contains(u"COM1"_s), qPrintable(listed.join(u", "_s)));
    // Wine, with the helpers that carry its serial events, takes tens of milliseconds more than
    // Windows to report a reply, and a loaded machine adds more: more than the adapter latency
    // in a probe's timeout. The wait the window offers for slow lines covers it.
    Type(m_window->sensorBar()->extraWaitField(), QString::number(kWineExtraWaitMs));
    QCOMPARE(m_window->sensorBar()->extraWaitField()->value(), kWineExtraWaitMs);
    find->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->startButton()->isEnabled(), kPatience);
    const QString log = m_window->hexLog()->toPlainText();
    QVERIFY2(find->results()->rowCount() == 1, qPrintable(log.right(1200)));
    QCOMPARE(find->results()->item(0, 3)->text(), u"地址查询"_s);
    find->results()->selectRow(0);
    const SensorTarget target = m_window->sensorBar()->target();
    QCOMPARE(target.port, u"COM1"_s);
    QCOMPARE(target.baud, 4800);
    QCOMPARE(target.address, 7);
    QVERIFY(m_messenger->warned.isEmpty());
    shoot(u"assistant-windows-find.png"_s);
}

void TestAssistantWindowsEndToEnd::watchShowsReadings() {
    m_window->steps()->setCurrentIndex(1);
    WatchPage* watch = m_window->watchPage();
    Type(watch->windowField(), u"5"_s);
    Type(watch->intervalField(), u"500"_s);
    QCOMPARE(watch->windowField()->value(), 5);
    QCOMPARE(watch->intervalField()->value(), 500);
    watch->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(watch->temperatureLabel()->text(), u"25.00 °C"_s, kPatience);
    QCOMPARE(watch->humidityLabel()->text(), u"60.00 %RH"_s);
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->polls() >= 3, kPatience);
    // The log shows its lines a moment after their frames; the first reading's are in by now.
    const QString log = m_window->hexLog()->toPlainText();
    QVERIFY2(log.contains(u"COM1 → 07 03 00 00 00 05"_s) &&
                 log.contains(u"COM1 ← 07 03 0A 09 C4 17 70"_s),
             qPrintable(log.right(400)));
    QVERIFY(m_messenger->warned.isEmpty());
    shoot(u"assistant-windows-watch.png"_s);
    // Every field the technician types into shows its value on the screen, not only holds it.
    // Under Wine the line edits once drew their text outside the field, through a stand-in for
    // Windows' dialog font, while a value with a Chinese character in it, drawn in another font,
    // showed.
    SensorBar* sensor = m_window->sensorBar();
    const QList<std::pair<QWidget*, QString>> fields{
        {sensor->portField(), u"COM1"_s},
        {sensor->addressField(), u"7"_s},
        {sensor->extraWaitField(), u"2000 ms"_s},
        {watch->intervalField(), u"500 ms"_s},
        {watch->windowField(), u"5 秒"_s},
        {watch->temperatureSpreadField(), u"0.10 °C"_s},
        {watch->humiditySpreadField(), u"0.50 %RH"_s},
    };
    for (const auto& [field, shown] : fields) {
        auto* edit = field->findChild<QLineEdit*>();
        QVERIFY(edit);
        QCOMPARE(edit->displayText(), shown);
        const int ink = InkColumns(edit);
        const int advance = edit->fontMetrics().horizontalAdvance(shown);
        const QString seen = u"%1 drawn in %2 of its %3 pixel columns, font %4"_s.arg(
            shown, QString::number(ink), QString::number(advance),
            QFontInfo(edit->font()).family());
        QVERIFY2(ink >= advance / 2, qPrintable(seen));
    }
    watch->stopButton()->click();
}

void TestAssistantWindowsEndToEnd::shoot(const QString& name) {
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Painted and on the screen now, not at the next turn of the event loop.
    m_window->repaint();
    QDir().mkpath(folder);
    QVERIFY(m_window->screen()->grabWindow(0).save(QDir(folder).filePath(name)));
}

QTEST_MAIN(TestAssistantWindowsEndToEnd)
#include "tst_assistantwindowsendtoend.moc"
