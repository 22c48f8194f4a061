// The chamber-load step against several simulated sensors on one line, driven through its
// widgets: Find, the load ticked and tagged, all watched, a reference past its due date
// refused, all calibrated in one settling at their own addresses (never at 250), the sensor
// that refuses own-address writes handed to the single-sensor path, every step in the history
// and the certificates written; and a history that cannot be written, said while the run goes
// on.

#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/calibratepage.h"
#include "assistantwindow/chamberloadtable.h"
#include "assistantwindow/chamberpage.h"
#include "assistantwindow/chamberreferenceform.h"
#include "assistantwindow/chamberresults.h"
#include "assistantwindow/chamberwatchmodel.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/recordpage.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/watchpage.h"
#include "assistantwindow/watchsession.h"
#include "calibrating/batchcalibration.h"
#include "calibrating/chamberwatchsession.h"
#include "records/historydatabase.h"
#include "records/historystore.h"
#include "sensorlink/reading.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/assistant_window/recordingmessenger.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPatience = 60000; // ms: a loaded machine and settling sensors take their time

// Registers 0..4 of one simulated sensor as its status command prints them, the first four
// signed.
QList<int> Registers(SimSensor& sensor, int address) {
    const QStringList words = sensor.command(u"status at %1"_s.arg(address)).split(u' ');
    const qsizetype at = words.indexOf(u"registers"_s);
    QList<int> values;
    for (qsizetype i = at + 1; at > 0 && i < at + 6 && i < words.size(); ++i) {
        const int v = words.at(i).toInt();
        values << (i < at + 5 && v > 32767 ? v - 65536 : v);
    }
    return values;
}

} // namespace

class TestAssistantChamber : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aLoadIsCalibratedInOneSettling();
    void anUnwritableHistoryIsSaidAndTheRunGoesOn();

private:
    void makeWindow();
    // Find on COM1 alone until it lists count sensors.
    void find(int count);
    // The load from Find, tagged, watched with a short window.
    void loadAndWatch(const QStringList& tags);
    void fillReference(const QDate& due);

    QTemporaryDir m_dir;
    SimSensor* m_sensor = nullptr;
    RecordingMessenger* m_messenger = nullptr;
    std::unique_ptr<AssistantWindow> m_window;
};

void TestAssistantChamber::initTestCase() {
    QVERIFY(m_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setOrganizationName(u"kv4627s-test"_s);
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
}

void TestAssistantChamber::init() {
    qputenv("KV4627S_HISTORY", m_dir.filePath(u"history.sqlite"_s).toLocal8Bit());
}

void TestAssistantChamber::makeWindow() {
    auto messenger = std::make_unique<RecordingMessenger>();
    m_messenger = messenger.get();
    m_window = std::make_unique<AssistantWindow>(std::move(messenger));
    m_window->recordPage()->setFolder(
        m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())));
    // A loaded machine may answer late: a write's reply must not be taken for lost.
    m_window->sensorBar()->extraWaitField()->setValue(1000);
    m_window->show();
}

void TestAssistantChamber::cleanup() {
    m_window.reset();
    delete m_sensor;
    m_sensor = nullptr;
    qunsetenv("KV4627S_COM1");
    qunsetenv("KV4627S_HISTORY");
}

void TestAssistantChamber::find(int count) {
    qputenv("KV4627S_COM1", m_sensor->port().toLocal8Bit());
    m_window->sensorBar()->refreshPorts();
    FindPage* find = m_window->findPage();
    find->refreshPorts();
    for (int i = 0; i < find->portList()->count(); ++i)
        find->portList()->item(i)->setCheckState(
            find->portList()->item(i)->text().startsWith(u"COM1"_s) ? Qt::Checked : Qt::Unchecked);
    find->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(find->results()->rowCount(), count, 3 * kPatience);
    find->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->startButton()->isEnabled(), kPatience);
}

void TestAssistantChamber::loadAndWatch(const QStringList& tags) {
    ChamberPage* page = m_window->chamberPage();
    m_window->steps()->setCurrentWidget(page);
    page->loadButton()->click();
    QCOMPARE(page->loadTable()->rowCount(), tags.size());
    QVERIFY2(page->lineLabel()->text().contains(u"COM1"_s) &&
                 page->lineLabel()->text().contains(u"9600"_s),
             qPrintable(page->lineLabel()->text()));
    for (int row = 0; row < tags.size(); ++row)
        page->loadTable()->item(row, ChamberLoadTable::Tag)->setText(tags.at(row));
    page->windowField()->setValue(5);
    page->intervalField()->setValue(200);
    page->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(page->watchModel()->rowCount(), tags.size(), kPatience);
    QTRY_VERIFY_WITH_TIMEOUT(page->roundLabel()->text().contains(u"下限"_s), kPatience);
}

void TestAssistantChamber::fillReference(const QDate& due) {
    ChamberReferenceForm* form = m_window->chamberPage()->referenceForm();
    form->nameField()->setText(u"Chamber reference"_s);
    form->serialField()->setText(u"R-1"_s);
    form->certificateField()->setText(u"CNAS-2026-0815"_s);
    form->dueField()->setDate(due);
    form->temperatureUncertaintyField()->setValue(0.05);
    form->humidityUncertaintyField()->setValue(0.8);
    form->temperatureReadingField()->setText(u"25.00"_s);
    form->humidityReadingField()->setText(u"50.00"_s);
    form->uniformityTemperatureField()->setValue(0.03);
    form->uniformityHumidityField()->setValue(0.3);
}

// Four sensors with their own biases; the one at 4 refuses a write at its own address. Three
// are calibrated to their biases, the fourth is listed to be calibrated alone, and nothing
// after Find goes to 250.
void TestAssistantChamber::aLoadIsCalibratedInOneSettling() {
    m_sensor = new SimSensor(QStringLiteral(KV_SIM_PATH));
    QVERIFY(
        m_sensor->start({u"--steady"_s, u"--temp"_s, u"25"_s, u"--hum"_s, u"50"_s, u"--address"_s,
                         u"1,2,3,4"_s, u"--bias-temp"_s, u"0.3,-0.2,0.1,0.25"_s, u"--bias-hum"_s,
                         u"1.5,-0.8,0.4,0"_s, u"--refuse-own-writes"_s, u"4"_s}));
    makeWindow();
    find(4);
    const qsizetype afterFind = m_sensor->rxLines().size();
    const QStringList tags = {u"T-01"_s, u"T-02"_s, u"T-03"_s, u"T-04"_s};
    loadAndWatch(tags);
    ChamberPage* page = m_window->chamberPage();

    // A reference past its due date is refused with the reason, before anything is armed.
    fillReference(QDate::currentDate().addDays(-1));
    QVERIFY(!page->calibrateAll(true));
    QVERIFY2(page->stateLabel()->text().contains(u"到期"_s),
             qPrintable(page->stateLabel()->text()));
    QCOMPARE(page->batch()->state(), BatchCalibration::State::Idle);

    fillReference(QDate::currentDate().addMonths(6));
    page->whenStableButton()->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!page->filesLabel()->text().isEmpty(),
                              qPrintable(page->steps()->toPlainText()), 4 * kPatience);
    const BatchRecord record = page->batch()->record();
    QCOMPARE(record.outcome, RunOutcome::Judged);
    QVERIFY2(page->filesLabel()->text().contains(record.batchNumber),
             qPrintable(page->filesLabel()->text()));

    // Each calibrated sensor holds the offsets the results table shows: minus its bias.
    const QList<std::pair<int, int>> biases = {{-30, -150}, {20, 80}, {-10, -40}};
    ChamberResults* results = page->results();
    for (int address = 1; address <= 3; ++address) {
        const QList<int> registers = Registers(*m_sensor, address);
        QCOMPARE(registers.size(), 5);
        QVERIFY2(
            registers.at(2) == biases.at(address - 1).first &&
                registers.at(3) == biases.at(address - 1).second,
            qPrintable(u"%1: %2 %3\n"_s.arg(address).arg(registers.at(2)).arg(registers.at(3)) +
                       page->steps()->toPlainText()));
        for (int row = 0; row < results->rowCount(); ++row) {
            if (results->item(row, ChamberResults::Address)->text() != QString::number(address))
                continue;
            const bool temperature =
                results->item(row, ChamberResults::QuantityColumn)->text() == u"温度"_s;
            const int written = registers.at(temperature ? 2 : 3);
            QVERIFY2(results->item(row, ChamberResults::Offset)
                         ->text()
                         .endsWith(u"→ "_s + HundredthsText(written)),
                     qPrintable(results->item(row, ChamberResults::Offset)->text()));
            QCOMPARE(results->item(row, ChamberResults::VerdictColumn)->text(), u"合格"_s);
            QVERIFY(!results->item(row, ChamberResults::Uncertainty)->text().startsWith(u"-"_s));
        }
    }
    QCOMPARE(Registers(*m_sensor, 4).value(2, -1), 0);
    // Nothing after Find to 250: no frame of this step bears its address.
    const QStringList rx = m_sensor->rxLines().mid(afterFind);
    QVERIFY(!rx.isEmpty());
    for (const QString& line : rx)
        QVERIFY2(!line.startsWith(u"rx FA"_s), qPrintable(line));

    // The history has the run with every sensor; three certificates and the summary exist.
    HistoryDatabase database;
    QVERIFY2(database.open(m_dir.filePath(u"history.sqlite"_s), HistoryDatabase::Missing::Refuse),
             qPrintable(database.errorText()));
    HistoryStore store(database);
    const std::optional<BatchRecord> saved = store.loadBatch(record.batchNumber);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->sensors.size(), 4);
    QCOMPARE(saved->outcome, RunOutcome::Judged);
    const QDir folder(QDir(m_window->recordPage()->folder()).filePath(record.batchNumber));
    QCOMPARE(folder.entryList({u"*.pdf"_s}).size(), 4);
    QCOMPARE(folder.entryList({u"*.csv"_s}).size(), 1);
    for (const QString& tag : {u"T-01"_s, u"T-02"_s, u"T-03"_s})
        QVERIFY2(folder.entryList(QStringList{u"*"_s + tag + u".pdf"_s}).size() == 1,
                 qPrintable(folder.entryList().join(u", "_s)));

    // The sensor at 4 must be alone on the line: its button hands it to step 3.
    QCOMPARE(page->aloneList()->count(), 1);
    QVERIFY(page->aloneList()->item(0)->text().contains(u"T-04"_s));
    QVERIFY(page->aloneButton()->isEnabled());
    page->aloneButton()->click();
    const SensorTarget target = m_window->sensorBar()->target();
    QCOMPARE(target.port, u"COM1"_s);
    QCOMPARE(target.baud, 9600);
    QCOMPARE(target.address, 4);
    QCOMPARE(m_window->steps()->currentWidget(), m_window->calibratePage());
    QVERIFY(!page->session()->polling());
    for (const QString& line : m_sensor->rxLines())
        QVERIFY2(!line.startsWith(u"rx FA 06"_s), qPrintable(line));

    // The next load on the line brings the tags back.
    page->loadButton()->click();
    for (int row = 0; row < tags.size(); ++row)
        QCOMPARE(page->loadTable()->item(row, ChamberLoadTable::Tag)->text(), tags.at(row));
}

void TestAssistantChamber::anUnwritableHistoryIsSaidAndTheRunGoesOn() {
    // A file where the history's folder would have to be.
    QFile blocker(m_dir.filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("KV4627S_HISTORY", m_dir.filePath(u"blocker/history.sqlite"_s).toLocal8Bit());
    m_sensor = new SimSensor(QStringLiteral(KV_SIM_PATH));
    QVERIFY(m_sensor->start({u"--steady"_s, u"--temp"_s, u"25"_s, u"--hum"_s, u"50"_s,
                             u"--address"_s, u"5,6"_s, u"--bias-temp"_s, u"0.2,-0.1"_s}));
    makeWindow();
    find(2);
    loadAndWatch({u"A"_s, u"B"_s});
    ChamberPage* page = m_window->chamberPage();
    fillReference(QDate::currentDate().addMonths(6));
    page->referenceForm()->humidityReadingField()->clear();
    page->nowButton()->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!page->filesLabel()->text().isEmpty(),
                              qPrintable(page->steps()->toPlainText()), 4 * kPatience);
    QVERIFY2(page->steps()->toPlainText().contains(u"无法使用校准历史数据库"_s),
             qPrintable(page->steps()->toPlainText()));
    QCOMPARE(Registers(*m_sensor, 5).value(2), -20);
    QCOMPARE(Registers(*m_sensor, 6).value(2), 10);
    const BatchRecord record = page->batch()->record();
    const QDir folder(QDir(m_window->recordPage()->folder()).filePath(record.batchNumber));
    QCOMPARE(folder.entryList({u"*.pdf"_s}).size(), 3);

    // Watching one sensor of the line takes it over from the load.
    QVERIFY(page->session()->polling());
    m_window->sensorBar()->setTarget(u"COM1"_s, 9600, 6);
    m_window->watchPage()->startButton()->click();
    QVERIFY(!page->session()->polling());
    QTRY_VERIFY_WITH_TIMEOUT(m_window->watchSession()->lastReading().has_value(), kPatience);
}

QTEST_MAIN(TestAssistantChamber)
#include "tst_assistantchamber.moc"
