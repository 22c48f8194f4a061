// The calibration assistant's window against the simulated sensor on a pseudo-terminal,
// driven through its widgets as a technician would: Find, Watch with its readings and
// missed replies, a calibration from 0.8 °C off to within 0.1 °C with the record and the
// report written, the write refused when several sensors share the line, the faults a
// technician meets, the settings between runs and the English translation.

#include "assistantwindow/assistantlanguage.h"
#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/calibratepage.h"
#include "assistantwindow/chamberpage.h"
#include "assistantwindow/chamberreferenceform.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/hexlog.h"
#include "assistantwindow/recordpage.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/trendplot.h"
#include "assistantwindow/watchpage.h"
#include "assistantwindow/watchsession.h"
#include "calibrating/chamberwatchsession.h"
#include "sensorlink/reading.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/assistant_window/recordingmessenger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPatience = 60000; // ms: a loaded machine and a settling sensor take their time

// The rows of a CSV file, without its header.
QStringList CsvRows(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList rows = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    if (!rows.isEmpty())
        rows.removeFirst();
    return rows;
}

// An environment variable set for one test and put back as it was.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QString& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnv() {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

bool HasChinese(const QString& text) {
    static const QRegularExpression han(u"\\p{Han}"_s);
    return text.contains(han);
}

} // namespace

class TestAssistantWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void watchShowsReadingsAndMissedReplies();
    void aPortInUseIsSaidPlainly();
    void calibrateASensorOffByEightTenths();
    void writeRefusedWithThreeSensorsOnTheLine();
    void anArmedCalibrationFollowsTheSensor();
    void aWriteOnTheLineIsSeenThrough_data();
    void aWriteOnTheLineIsSeenThrough();
    void aPartialRunIsRecordedWithEachQuantity();
    void aSlowLineIsFoundAndWatchedWithTheExtraWait();
    void aReferenceThatIsNoNumberIsRefused();
    void startsWhereTheTechnicianLeftOff();
    void chamberLoadStartsWhereTheTechnicianLeftOff_data();
    void chamberLoadStartsWhereTheTechnicianLeftOff();
    void recordFolder_data();
    void recordFolder();
    void englishDesktopGetsEnglishTexts();

private:
    bool startSensor(const QStringList& args);
    // A second simulated sensor on a port of its own, COM2.
    bool startSecondSensor(const QStringList& args);
    void chooseSensor(int baud, int address);
    void shortStability(int windowSeconds);

    QTemporaryDir m_dir;
    SimSensor* m_sensor = nullptr;
    SimSensor* m_second = nullptr;
    RecordingMessenger* m_messenger = nullptr;
    std::unique_ptr<AssistantWindow> m_window;
};

void TestAssistantWindow::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The settings of this run stay in the temporary folder.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setOrganizationName(u"kv4627s-test"_s);
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
}

void TestAssistantWindow::init() {
    auto messenger = std::make_unique<RecordingMessenger>();
    m_messenger = messenger.get();
    m_window = std::make_unique<AssistantWindow>(std::move(messenger));
    // Every run leaves a row: each test's record stays in the temporary folder.
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += u'-' + QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');
    m_window->recordPage()->setCalibrationFile(m_dir.filePath(name + u".csv"_s));
    m_window->show();
}

void TestAssistantWindow::cleanup() {
    m_window.reset();
    delete m_sensor;
    m_sensor = nullptr;
    delete m_second;
    m_second = nullptr;
    qunsetenv("KV4627S_COM1");
    qunsetenv("KV4627S_COM2");
}

bool TestAssistantWindow::startSensor(const QStringList& args) {
    m_sensor = new SimSensor(QStringLiteral(KV_SIM_PATH));
    if (!m_sensor->start(args))
        return false;
    // COM1 leads to the simulator, as an adapter would on a technician's PC.
    qputenv("KV4627S_COM1", m_sensor->port().toLocal8Bit());
    m_window->sensorBar()->refreshPorts();
    m_window->findPage()->refreshPorts();
    return true;
}

bool TestAssistantWindow::startSecondSensor(const QStringList& args) {
    m_second = new SimSensor(QStringLiteral(KV_SIM_PATH));
    if (!m_second->start(args))
        return false;
    qputenv("KV4627S_COM2", m_second->port().toLocal8Bit());
    m_window->sensorBar()->refreshPorts();
    m_window->findPage()->refreshPorts();
    return true;
}

void TestAssistantWindow::chooseSensor(int baud, int address) {
    m_window->sensorBar()->setTarget(u"COM1"_s, baud, address);
}

void TestAssistantWindow::shortStability(int windowSeconds) {
    WatchPage* watch = m_window->watchPage();
    watch->windowField()->setValue(windowSeconds);
    watch->intervalField()->setValue(200);
}

void TestAssistantWindow::watchShowsReadingsAndMissedReplies() {
    QVERIFY(startSensor({u"--steady"_s, u"--temp"_s, u"23.45"_s, u"--hum"_s, u"56.70"_s,
                         u"--address"_s, u"7"_s, u"--baud"_s, u"4800"_s}));
    chooseSensor(4800, 7);
    shortStability(5);
    WatchPage* watch = m_window->watchPage();
    watch->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(watch->temperatureLabel()->text(), u"23.45 °C"_s, kPatience);
    QCOMPARE(watch->humidityLabel()->text(), u"56.70 %RH"_s);
    QTRY_VERIFY(m_window->hexLog()->toPlainText().contains(u"COM1 → 07 03 00 00 00 05"_s));
    // A steady sensor settles once the window is covered.
    QTRY_COMPARE_WITH_TIMEOUT(watch->stableLabel()->text(), u"稳定"_s, kPatience);
    QVERIFY(!watch->plot()->grab().isNull());

    QVERIFY(m_sensor->command(u"fault silent"_s).startsWith(u"ok"_s));
    QTRY_VERIFY_WITH_TIMEOUT(watch->statusLabel()->text().contains(u"传感器没有应答"_s), kPatience);
    QVERIFY(m_window->watchSession()->missed() >= 3);
    QVERIFY2(!watch->missedLabel()->text().startsWith(u"漏答 0 "_s),
             qPrintable(watch->missedLabel()->text()));
    QTRY_VERIFY_WITH_TIMEOUT(watch->stableLabel()->text().startsWith(u"未稳定"_s), kPatience);

    QVERIFY(m_sensor->command(u"fault none"_s).startsWith(u"ok"_s));
    QTRY_VERIFY_WITH_TIMEOUT(watch->statusLabel()->text().contains(u"又有应答"_s), kPatience);

    // The cable is pulled: said once, the watch stops, the window stays.
    QVERIFY(m_sensor->command(u"vanish"_s).startsWith(u"ok"_s));
    QTRY_COMPARE_WITH_TIMEOUT(m_messenger->warned.size(), 1, kPatience);
    QVERIFY2(m_messenger->warned.first().startsWith(u"串口 COM1 断开了：适配器被拔出"_s),
             qPrintable(m_messenger->warned.first()));
    QVERIFY(watch->startButton()->isEnabled());
    QTest::qWait(500);
    QCOMPARE(m_messenger->warned.size(), 1);
}

void TestAssistantWindow::aPortInUseIsSaidPlainly() {
    QVERIFY(startSensor({u"--steady"_s}));
    QSerialPort other;
    other.setPortName(m_sensor->port());
    QVERIFY(other.open(QIODevice::ReadWrite)); // another program holds the port
    chooseSensor(9600, 1);
    QVERIFY(!m_window->watchPage()->startWatch());
    QCOMPARE(m_messenger->warned.size(), 1);
    QVERIFY2(m_messenger->warned.first().startsWith(u"串口 COM1 正被其他程序占用"_s),
             qPrintable(m_messenger->warned.first()));
    QVERIFY(m_window->watchPage()->startButton()->isEnabled());
}

// The sensor settles from 20 °C toward 25.8 °C (time constant 1 s) with a little noise; the
// reference says 25.00. Calibrated once it is stable, it must end within 0.1 °C, the offset
// read back, the record appended and the report written.
void TestAssistantWindow::calibrateASensorOffByEightTenths() {
    QVERIFY(startSensor({u"--steady"_s, u"--temp"_s, u"20"_s, u"--tau"_s, u"1"_s, u"--noise-temp"_s,
                         u"0.01"_s, u"--seed"_s, u"7"_s, u"--address"_s, u"7"_s}));
    QVERIFY(m_sensor->command(u"set temp 25.8"_s).startsWith(u"ok"_s));
    chooseSensor(9600, 7);
    shortStability(5);
    // The first choice of file cannot be written: said, and the record waits for another.
    const QString unwritable = m_dir.filePath(u"no-such-folder/calibrations.csv"_s);
    const QString records = m_dir.filePath(u"calibrations.csv"_s);
    const QString report = m_dir.filePath(u"report.pdf"_s);
    m_window->recordPage()->setCalibrationFile(unwritable);
    m_window->watchPage()->startButton()->click();

    CalibratePage* calibrate = m_window->calibratePage();
    calibrate->temperatureReferenceField()->setText(u"25.00"_s);
    calibrate->whenStableButton()->click();
    QVERIFY(!calibrate->whenStableButton()->isEnabled());
    // The steps so far name where a run that never ends stood.
    QTRY_VERIFY2_WITH_TIMEOUT(!calibrate->verdictLabel()->text().isEmpty(),
                              qPrintable(calibrate->steps()->toPlainText()), 3 * kPatience);
    QVERIFY2(
        calibrate->verdictLabel()->text().startsWith(u"合格"_s),
        qPrintable(calibrate->verdictLabel()->text() + u'\n' + calibrate->steps()->toPlainText()));
    QVERIFY(calibrate->steps()->toPlainText().contains(u"读回一致"_s));
    // The address query went out right before the write, and the write once.
    const QStringList rx = m_sensor->rxLines();
    const auto writes = std::count_if(rx.cbegin(), rx.cend(), [](const QString& line) {
        return line.startsWith(u"rx FA 06 0A 00"_s);
    });
    QCOMPARE(writes, 1);
    const qsizetype write = rx.indexOf(QRegularExpression(u"^rx FA 06 0A 00.*"_s));
    QVERIFY(write > 0);
    QVERIFY2(rx.at(write - 1).startsWith(u"rx FA 03 00 00 00 01 91 81"_s),
             qPrintable(rx.at(write - 1)));
    // The sensor's own register: −0.80 °C, give or take the noise of the as-found mean.
    const QList<int> registers = m_sensor->registers(7);
    QCOMPARE(registers.size(), 5);
    QVERIFY2(std::abs(registers.at(2) + 80) <= 2, qPrintable(QString::number(registers.at(2))));

    // The record could not go to the first file; the technician picks another.
    QCOMPARE(m_messenger->warned.size(), 1);
    // The cause in Chinese, not the system's English.
    QVERIFY2(m_messenger->warned.first().contains(u"无法把校准记录写入"_s) &&
                 m_messenger->warned.first().contains(u"不存在"_s) &&
                 !m_messenger->warned.first().contains(u"No such"_s),
             qPrintable(m_messenger->warned.first()));
    m_messenger->files << records;
    m_window->recordPage()->calibrationFileButton()->click();
    const QStringList rows = CsvRows(records);
    QCOMPARE(rows.size(), 1);
    const QStringList fields = rows.first().split(u',');
    QCOMPARE(fields.size(), 26);
    QCOMPARE(fields.at(3), u"COM1"_s);
    QCOMPARE(fields.at(4), u"9600"_s);
    QCOMPARE(fields.at(5), u"7"_s);
    QCOMPARE(fields.at(6), u"25.00"_s); // reference
    QCOMPARE(fields.at(7), u"0.10"_s);  // tolerance
    const double asFound = fields.at(8).toDouble();
    const double asLeft = fields.at(13).toDouble();
    QVERIFY2(std::fabs(asFound - 25.8) < 0.05, qPrintable(fields.at(8)));
    QVERIFY2(std::fabs(asLeft - 25.0) <= 0.1, qPrintable(fields.at(13)));
    QCOMPARE(fields.at(9), u"0.00"_s); // offset before
    // The offset meant and the one read back: the sensor's register, not the offset before.
    QCOMPARE(fields.at(10), HundredthsText(registers.at(2)));
    QCOMPARE(fields.at(11), u"verified"_s);
    QCOMPARE(fields.at(12), HundredthsText(registers.at(2)));
    QCOMPARE(fields.at(14), u"pass"_s);
    QCOMPARE(fields.at(24), u"pass"_s);
    QCOMPARE(fields.at(25), QString());

    m_messenger->files << report;
    m_window->recordPage()->reportButton()->click();
    QFile pdf(report);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.read(5) == "%PDF-");
    QVERIFY(pdf.size() > 2000);
    // A second report under the same name asks first, and a no leaves the file alone.
    const qint64 size = pdf.size();
    m_messenger->files << report;
    m_messenger->answers << false;
    m_window->recordPage()->reportButton()->click();
    QVERIFY(m_messenger->asked.last().contains(u"已存在"_s));
    QCOMPARE(QFileInfo(report).size(), size);
    // A report into a folder that is not there: the cause in Chinese.
    m_messenger->files << m_dir.filePath(u"no-such-folder/report.pdf"_s);
    m_window->recordPage()->reportButton()->click();
    QCOMPARE(m_messenger->warned.size(), 2);
    QVERIFY2(m_messenger->warned.last().startsWith(u"无法写入报告"_s) &&
                 m_messenger->warned.last().contains(u"不存在"_s),
             qPrintable(m_messenger->warned.last()));
}

// Three sensors answer 250 at once. Without Find the address query before the write comes
// back garbled and the write is refused; after a Find that saw them, it is refused before
// anything goes on the line. Either way no write reaches the line.
void TestAssistantWindow::writeRefusedWithThreeSensorsOnTheLine() {
    QVERIFY(startSensor({u"--steady"_s, u"--address"_s, u"3,7,12"_s, u"--baud"_s, u"9600"_s}));
    chooseSensor(9600, 7);
    shortStability(5);
    m_window->watchPage()->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->lastReading().has_value(), kPatience);

    CalibratePage* calibrate = m_window->calibratePage();
    calibrate->temperatureReferenceField()->setText(u"24.00"_s);
    m_messenger->answers << true; // not stable yet: calibrate anyway
    calibrate->nowButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_messenger->warned.size(), 1, kPatience);
    QVERIFY2(m_messenger->warned.first().contains(u"拒绝写入"_s),
             qPrintable(m_messenger->warned.first()));

    // Find sees them; cancelled once all three are listed, as a technician would.
    FindPage* find = m_window->findPage();
    find->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(find->results()->rowCount(), 3, 3 * kPatience);
    find->cancelButton()->click();
    QTRY_VERIFY(find->startButton()->isEnabled());
    QCOMPARE(find->sensorsOn(u"COM1"_s), 3);
    QVERIFY2(find->notice()->text().contains(u"COM1 上有 3 个传感器"_s),
             qPrintable(find->notice()->text()));

    find->results()->selectRow(1);
    QCOMPARE(m_window->sensorBar()->target().address, 7);
    m_window->watchPage()->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->lastReading().has_value(), kPatience);
    m_messenger->answers << true;
    calibrate->nowButton()->click();
    QCOMPARE(m_messenger->warned.size(), 2);
    QVERIFY2(m_messenger->warned.last().contains(u"不止一个传感器"_s),
             qPrintable(m_messenger->warned.last()));

    for (const QString& line : m_sensor->rxLines())
        QVERIFY2(!line.startsWith(u"rx FA 06"_s), qPrintable(line));
    for (const int address : {3, 7, 12})
        QCOMPARE(m_sensor->registers(address).value(2, -1), 0);
}

// Armed on sensor A ("稳定后校准"), the technician turns to sensor B in the sensor bar (as a
// Find result chosen does) and watches it. B settles: no write may reach B, nor A, and the
// steps say the armed calibration was let go.
void TestAssistantWindow::anArmedCalibrationFollowsTheSensor() {
    QVERIFY(startSensor({u"--steady"_s, u"--temp"_s, u"25.8"_s, u"--address"_s, u"7"_s}));
    QVERIFY(startSecondSensor({u"--steady"_s, u"--temp"_s, u"22.0"_s, u"--address"_s, u"7"_s}));
    chooseSensor(9600, 7);
    shortStability(5);
    m_window->watchPage()->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->lastReading().has_value(), kPatience);
    CalibratePage* calibrate = m_window->calibratePage();
    calibrate->temperatureReferenceField()->setText(u"25.00"_s);
    calibrate->whenStableButton()->click();
    QVERIFY(!calibrate->whenStableButton()->isEnabled());

    m_window->sensorBar()->setTarget(u"COM2"_s, 9600, 7);
    QVERIFY2(calibrate->steps()->toPlainText().contains(u"待稳定后的校准已取消"_s),
             qPrintable(calibrate->steps()->toPlainText()));
    QVERIFY(calibrate->whenStableButton()->isEnabled());
    m_window->watchPage()->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->watchPage()->stableLabel()->text(), u"稳定"_s, kPatience);
    // A few readings more: an armed run would have begun at the first stable one.
    const int polls = m_window->watchSession()->polls();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->polls() >= polls + 5, kPatience);
    for (SimSensor* sensor : {m_sensor, m_second}) {
        for (const QString& line : sensor->rxLines())
            QVERIFY2(!line.startsWith(u"rx FA"_s), qPrintable(line));
    }
    QCOMPARE(m_second->registers(7).value(2, -1), 0);
    QVERIFY(CsvRows(m_window->recordPage()->calibrationFile()).isEmpty());
}

// The write is on the line and its reply comes late (200 ms); the technician cancels, or
// closes the window, meanwhile. The run waits for the reply, reads back, and the record has
// a row naming the offset now in the sensor; a closing window goes only after that, without
// a message.
void TestAssistantWindow::aWriteOnTheLineIsSeenThrough_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("cancel") << false;
    QTest::newRow("close the window") << true;
}

void TestAssistantWindow::aWriteOnTheLineIsSeenThrough() {
    QFETCH(bool, close);
    QVERIFY(startSensor({u"--steady"_s, u"--temp"_s, u"25.8"_s, u"--address"_s, u"7"_s}));
    chooseSensor(9600, 7);
    shortStability(5);
    m_window->watchPage()->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->watchPage()->stableLabel()->text(), u"稳定"_s, kPatience);
    // From here every reply comes late, within the wait the sensor bar allows.
    m_window->sensorBar()->extraWaitField()->setValue(600);
    QVERIFY(m_sensor->command(u"fault late 200"_s).startsWith(u"ok"_s));

    CalibratePage* calibrate = m_window->calibratePage();
    calibrate->temperatureReferenceField()->setText(u"25.00"_s);
    m_messenger->answers << true; // a late reply may leave the window short: calibrate anyway
    calibrate->nowButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!m_sensor->rxLines().filter(u"rx FA 06"_s).isEmpty(), kPatience);
    if (close) {
        m_window->close();
        QVERIFY(m_window->isVisible());
    } else {
        calibrate->cancelButton()->click();
    }
    const QString steps = calibrate->steps()->toPlainText();
    QVERIFY2(steps.contains(u"无法收回"_s), qPrintable(steps));
    if (close)
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), kPatience);
    const QString record = m_window->recordPage()->calibrationFile();
    QTRY_VERIFY2_WITH_TIMEOUT(CsvRows(record).size() == 1,
                              qPrintable(calibrate->steps()->toPlainText()), kPatience);
    const QStringList rows = CsvRows(record);
    const QStringList fields = rows.first().split(u',');
    const QList<int> registers = m_sensor->registers(7);
    QCOMPARE(registers.size(), 5);
    QVERIFY(registers.at(2) != 0);
    QCOMPARE(fields.at(12), HundredthsText(registers.at(2))); // the offset now in the sensor
    QCOMPARE(fields.at(11), u"verified"_s);
    QCOMPARE(fields.at(24), u"cancelled"_s);
    QVERIFY2(m_messenger->warned.isEmpty(), qPrintable(m_messenger->warned.join(u'\n')));
    QCOMPARE(m_sensor->rxLines().filter(u"rx FA 06"_s).size(), 1);
}

// Temperature written and read back, then the sensor falls silent before the humidity write:
// the message names both quantities' states, and the record has the row, with the
// temperature offset now in the sensor and the humidity not sent.
void TestAssistantWindow::aPartialRunIsRecordedWithEachQuantity() {
    QVERIFY(startSensor(
        {u"--steady"_s, u"--temp"_s, u"25.8"_s, u"--hum"_s, u"50"_s, u"--address"_s, u"7"_s}));
    chooseSensor(9600, 7);
    shortStability(5);
    m_window->watchPage()->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_window->watchPage()->stableLabel()->text(), u"稳定"_s, kPatience);
    CalibratePage* calibrate = m_window->calibratePage();
    calibrate->temperatureReferenceField()->setText(u"25.00"_s);
    calibrate->humidityReferenceField()->setText(u"51.50"_s);
    bool silenced = false;
    const auto silence = connect(calibrate->steps(), &QPlainTextEdit::textChanged, this, [&] {
        // Said right before the humidity write's address query goes out.
        if (!silenced && calibrate->steps()->toPlainText().contains(u"正在写入湿度修正值"_s)) {
            silenced = true;
            m_sensor->command(u"fault silent"_s);
        }
    });
    m_messenger->answers << true;
    calibrate->nowButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(m_messenger->warned.size(), 1, kPatience);
    disconnect(silence);
    const QString message = m_messenger->warned.first();
    QVERIFY2(message.contains(u"温度"_s) && message.contains(u"湿度"_s) &&
                 message.contains(u"已写入并读回一致"_s),
             qPrintable(message));
    const QString record = m_window->recordPage()->calibrationFile();
    QTRY_COMPARE_WITH_TIMEOUT(CsvRows(record).size(), 1, kPatience);
    const QStringList fields = CsvRows(record).first().split(u',');
    QCOMPARE(fields.at(11), u"verified"_s);
    QCOMPARE(fields.at(12), u"-0.80"_s);
    QCOMPARE(fields.at(20), u"not sent"_s);
    QCOMPARE(fields.at(24), u"partial"_s);
    QCOMPARE(m_sensor->rxLines().filter(u"rx FA 06"_s).size(), 1);
}

// A line slower than a plain adapter (a gateway): every reply comes 150 ms after its request,
// later than any probe's own timeout. With the extra wait the window offers, Find gets its
// address query answered at the right rate and Watch misses no reply.
void TestAssistantWindow::aSlowLineIsFoundAndWatchedWithTheExtraWait() {
    QVERIFY(startSensor({u"--steady"_s, u"--address"_s, u"7"_s, u"--baud"_s, u"9600"_s,
                         u"--fault"_s, u"late 150"_s}));
    m_window->sensorBar()->extraWaitField()->setValue(300);
    FindPage* find = m_window->findPage();
    find->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->startButton()->isEnabled(), kPatience);
    QCOMPARE(find->results()->rowCount(), 1);
    const QStringList row = {
        find->results()->item(0, 0)->text(), find->results()->item(0, 1)->text(),
        find->results()->item(0, 2)->text(), find->results()->item(0, 3)->text()};
    QCOMPARE(row, (QStringList{u"COM1"_s, u"9600"_s, u"7"_s, u"地址查询"_s}));

    const SensorTarget target = m_window->sensorBar()->target();
    QCOMPARE(target.baud, 9600);
    QCOMPARE(target.address, 7);
    shortStability(5);
    m_window->watchPage()->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->polls() >= 3, kPatience);
    QCOMPARE(m_window->watchSession()->missed(), 0);
    QVERIFY(m_messenger->warned.isEmpty());
}

void TestAssistantWindow::aReferenceThatIsNoNumberIsRefused() {
    QVERIFY(startSensor({u"--steady"_s}));
    chooseSensor(9600, 1);
    m_window->watchPage()->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->lastReading().has_value(), kPatience);
    m_window->calibratePage()->temperatureReferenceField()->setText(u"25,0x"_s);
    m_window->calibratePage()->nowButton()->click();
    QCOMPARE(m_messenger->warned.size(), 1);
    QVERIFY2(m_messenger->warned.first().contains(u"“25,0x”不是数字"_s),
             qPrintable(m_messenger->warned.first()));
    QVERIFY(m_messenger->asked.isEmpty());
    QVERIFY(m_window->calibratePage()->nowButton()->isEnabled());
}

void TestAssistantWindow::startsWhereTheTechnicianLeftOff() {
    m_window->sensorBar()->setTarget(u"COM3"_s, 19200, 12);
    m_window->sensorBar()->extraWaitField()->setValue(250);
    m_window->watchPage()->intervalField()->setValue(500);
    m_window->watchPage()->spanField()->setCurrentIndex(2);
    m_window->watchPage()->windowField()->setValue(120);
    m_window->watchPage()->temperatureSpreadField()->setValue(0.2);
    m_window->watchPage()->humiditySpreadField()->setValue(1.5);
    m_window->calibratePage()->temperatureToleranceField()->setValue(0.3);
    m_window->calibratePage()->humidityToleranceField()->setValue(2.0);
    m_window->recordPage()->setFolder(m_dir.path());
    m_window->recordPage()->setCalibrationFile(m_dir.filePath(u"cal.csv"_s));
    m_window->steps()->setCurrentIndex(2);
    m_window->close(); // saves, as closing the window does

    AssistantWindow next(std::make_unique<RecordingMessenger>());
    next.loadSettings();
    const SensorTarget target = next.sensorBar()->target();
    QCOMPARE(target.port, u"COM3"_s);
    QCOMPARE(target.baud, 19200);
    QCOMPARE(target.address, 12);
    QCOMPARE(next.sensorBar()->extraWait(), std::chrono::milliseconds{250});
    QCOMPARE(next.watchPage()->intervalField()->value(), 500);
    QCOMPARE(next.watchPage()->spanField()->currentData().toInt(), 60);
    QCOMPARE(next.watchPage()->windowField()->value(), 120);
    QCOMPARE(next.watchPage()->temperatureSpreadField()->value(), 0.2);
    QCOMPARE(next.watchPage()->humiditySpreadField()->value(), 1.5);
    QCOMPARE(next.watchSession()->criteria().windowMs, qint64(120000));
    QCOMPARE(next.calibratePage()->temperatureToleranceField()->value(), 0.3);
    QCOMPARE(next.calibratePage()->humidityToleranceField()->value(), 2.0);
    QCOMPARE(next.recordPage()->folder(), m_dir.path());
    QCOMPARE(next.recordPage()->calibrationFile(), m_dir.filePath(u"cal.csv"_s));
    QCOMPARE(next.steps()->currentIndex(), 2);
}

namespace {

// The chamber-load step's settings as its fields show them, one line each, and where the room
// is read from once a load has T-05 alone, and once it has T-07 too.
QStringList ChamberShown(ChamberPage* page) {
    ChamberReferenceForm* form = page->referenceForm();
    QStringList shown{
        u"interval %1"_s.arg(page->intervalField()->value()),
        u"window %1 (watched over %2 ms)"_s.arg(page->windowField()->value())
            .arg(page->session()->criteria().windowMs),
        u"spread %1 %2"_s.arg(page->temperatureSpreadField()->value())
            .arg(page->humiditySpreadField()->value()),
        u"tolerance %1 %2"_s.arg(page->temperatureToleranceField()->value())
            .arg(page->humidityToleranceField()->value()),
        u"uniformity %1 %2"_s.arg(form->uniformityTemperature()).arg(form->uniformityHumidity()),
        u"rule %1"_s.arg(form->rule() == DecisionRule::GuardBanded ? u"guard-banded"_s
                                                                   : u"simple"_s)};
    form->setRoomSensors({{u"T-05"_s, 5}});
    shown << u"room with T-05 alone %1"_s.arg(form->roomSensor());
    form->setRoomSensors({{u"T-05"_s, 5}, {u"T-07"_s, 7}});
    shown << u"room with T-07 too %1"_s.arg(form->roomSensor());
    return shown;
}

} // namespace

// The chamber-load step keeps its own settings, apart from the Watch step's; a settings file
// from an assistant that kept none of them, or one edited into nonsense, starts it from the
// Watch and Calibrate steps' window, spreads and tolerances as before.
void TestAssistantWindow::chamberLoadStartsWhereTheTechnicianLeftOff_data() {
    // What becomes of the step's keys after the close: kept, or none and a few by hand.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("expected");
    const QStringList fromWatch{
        u"interval 1000"_s,          u"window 120 (watched over 120000 ms)"_s,
        u"spread 0.2 1.5"_s,         u"tolerance 0.3 2"_s,
        u"uniformity 0 0"_s,         u"rule simple"_s,
        u"room with T-05 alone 0"_s, u"room with T-07 too 0"_s};
    QTest::newRow("kept: the step's own")
        << u"kept"_s
        << QStringList{u"interval 2500"_s,          u"window 45 (watched over 45000 ms)"_s,
                       u"spread 0.05 0.25"_s,       u"tolerance 0.15 1.2"_s,
                       u"uniformity 0.07 0.6"_s,    u"rule guard-banded"_s,
                       u"room with T-05 alone 0"_s, u"room with T-07 too 7"_s};
    QTest::newRow("from an assistant that kept none, some edited into nonsense")
        << u"older"_s << fromWatch;
}

void TestAssistantWindow::chamberLoadStartsWhereTheTechnicianLeftOff() {
    QFETCH(QString, file);
    QFETCH(QStringList, expected);
    QSettings().clear();
    m_window->watchPage()->windowField()->setValue(120);
    m_window->watchPage()->temperatureSpreadField()->setValue(0.2);
    m_window->watchPage()->humiditySpreadField()->setValue(1.5);
    m_window->calibratePage()->temperatureToleranceField()->setValue(0.3);
    m_window->calibratePage()->humidityToleranceField()->setValue(2.0);
    ChamberPage* chamber = m_window->chamberPage();
    chamber->intervalField()->setValue(2500);
    chamber->windowField()->setValue(45);
    chamber->temperatureSpreadField()->setValue(0.05);
    chamber->humiditySpreadField()->setValue(0.25);
    chamber->temperatureToleranceField()->setValue(0.15);
    chamber->humidityToleranceField()->setValue(1.2);
    ChamberReferenceForm* form = chamber->referenceForm();
    form->uniformityTemperatureField()->setValue(0.07);
    form->uniformityHumidityField()->setValue(0.6);
    form->ruleField()->setCurrentIndex(
        form->ruleField()->findData(static_cast<int>(DecisionRule::GuardBanded)));
    form->setRoomSensors({{u"T-05"_s, 5}, {u"T-07"_s, 7}});
    form->roomSourceField()->setCurrentIndex(2); // the room read from T-07
    m_window->close();                           // saves, as closing the window does
    {
        QSettings settings;
        if (file == u"older"_s) {
            settings.remove(u"chamber"_s);
            for (const char* key : {"window", "temperatureTolerance", "rule"})
                settings.setValue(u"chamber/"_s + QString::fromLatin1(key), u"none"_s);
            settings.setValue(u"chamber/temperatureSpread"_s, 0);
            settings.setValue(u"chamber/uniformityTemperature"_s, -0.5);
            settings.setValue(u"chamber/roomSensor"_s, 300);
        }
    }

    AssistantWindow next(std::make_unique<RecordingMessenger>());
    next.loadSettings();
    QCOMPARE(ChamberShown(next.chamberPage()), expected);
    // The Watch step keeps its own either way.
    QCOMPARE(next.watchPage()->windowField()->value(), 120);
    QCOMPARE(next.watchPage()->temperatureSpreadField()->value(), 0.2);
}

// A calibration's record goes to Documents by default. An account without that folder gets
// it made on first use; a folder the technician chose that has since gone is said, never
// made again behind their back.
void TestAssistantWindow::recordFolder_data() {
    QTest::addColumn<bool>("chosen");
    QTest::newRow("no Documents folder yet: made, the record written") << false;
    QTest::newRow("a chosen folder that has gone: said, not made") << true;
}

void TestAssistantWindow::recordFolder() {
    QFETCH(bool, chosen);
    QTemporaryDir account;
    QVERIFY(QDir(account.path()).mkdir(u"home"_s));
    const QString home = account.filePath(u"home"_s);
    // No user-dirs.dirs: Documents is $HOME/Documents, which this account has not got.
    const ScopedEnv homeEnv("HOME", home);
    const ScopedEnv configEnv("XDG_CONFIG_HOME", account.filePath(u"config"_s));
    auto messenger = std::make_unique<RecordingMessenger>();
    RecordingMessenger* said = messenger.get();
    AssistantWindow window(std::move(messenger));
    RecordPage* record = window.recordPage();
    const QString documents = QDir(home).filePath(u"Documents"_s);
    QCOMPARE(record->folder(), documents);
    QCOMPARE(record->calibrationFile(), QDir(documents).filePath(u"kv4627s-calibrations.csv"_s));
    QVERIFY(!QFileInfo::exists(documents)); // not made merely by opening the window
    const QString chosenFolder = account.filePath(u"records-stick"_s);
    if (chosen)
        record->setCalibrationFile(QDir(chosenFolder).filePath(u"cal.csv"_s));

    CalibrationRecord calibration;
    calibration.started = calibration.written = calibration.finished = QDateTime::currentDateTime();
    calibration.port = u"COM1"_s;
    calibration.baud = 9600;
    calibration.address = 7;
    record->addCalibration(calibration);

    if (chosen) {
        QCOMPARE(said->warned.size(), 1);
        QVERIFY2(said->warned.first().contains(u"不存在"_s), qPrintable(said->warned.first()));
        QVERIFY(!QFileInfo::exists(chosenFolder));
        QVERIFY(!QFileInfo::exists(documents));
        return;
    }
    QVERIFY2(said->warned.isEmpty(), qPrintable(said->warned.join(u'\n')));
    QCOMPARE(CsvRows(record->calibrationFile()).size(), 1);
    QVERIFY2(record->calibrationState()->text().contains(u"已追加到"_s),
             qPrintable(record->calibrationState()->text()));
}

// Every text the window shows, in English: no Chinese character left in any label, button,
// tab, group, header, placeholder or name for a screen reader.
void TestAssistantWindow::englishDesktopGetsEnglishTexts() {
    QVERIFY(InstallAssistantTranslations(QLocale(QLocale::English, QLocale::UnitedStates)));
    AssistantWindow english(std::make_unique<RecordingMessenger>());
    QCOMPARE(english.windowTitle(), u"KV4627S Calibration Assistant"_s);
    QStringList chinese;
    auto check = [&](const QString& where, const QString& text) {
        if (HasChinese(text))
            chinese << where + u": "_s + text;
    };
    for (const QLabel* label : english.findChildren<QLabel*>())
        check(u"label"_s, label->text());
    for (const QAbstractButton* button : english.findChildren<QAbstractButton*>())
        check(u"button"_s, button->text());
    for (const QGroupBox* box : english.findChildren<QGroupBox*>())
        check(u"group"_s, box->title());
    for (const QLineEdit* field : english.findChildren<QLineEdit*>())
        check(u"placeholder"_s, field->placeholderText());
    for (const QComboBox* list : english.findChildren<QComboBox*>())
        for (int i = 0; i < list->count(); ++i)
            check(u"list"_s, list->itemText(i));
    for (const QAbstractSpinBox* spin : english.findChildren<QAbstractSpinBox*>())
        check(u"spin box"_s, spin->text());
    for (int i = 0; i < english.steps()->count(); ++i)
        check(u"tab"_s, english.steps()->tabText(i));
    for (const QTableWidget* table : english.findChildren<QTableWidget*>()) {
        for (int c = 0; c < table->columnCount(); ++c)
            check(u"column"_s, table->horizontalHeaderItem(c)->text());
        for (int r = 0; r < table->rowCount(); ++r)
            if (table->verticalHeaderItem(r))
                check(u"row"_s, table->verticalHeaderItem(r)->text());
    }
    // What a screen reader hears besides the captions.
    for (const QWidget* widget : english.findChildren<QWidget*>())
        check(u"accessible name"_s, widget->accessibleName());
    for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(translator);
    QVERIFY2(chinese.isEmpty(), qPrintable(chinese.join(u'\n')));
}

QTEST_MAIN(TestAssistantWindow)
#include "tst_assistantwindow.moc"
