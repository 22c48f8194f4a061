// The chamber-load step against several simulated sensors on one line, driven through its
// widgets: Find, the load ticked and tagged, all watched, a reference past its due date
// refused, all calibrated in one settling at their own addresses (never at 250), the sensor
// that refuses own-address writes handed to the single-sensor path, every step in the history
// and the certificates written; a full load of eight settling sensors whose certificates are
// read back against what the sensors themselves hold; and a history that cannot be written,
// said while the run goes on.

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
#include "sensorlink/linkrequest.h"
#include "sensorlink/reading.h"
#include "sensorlink/sensorlink.h"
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
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPatience = 60000; // ms: a loaded machine and settling sensors take their time

// One sensor of the eight-sensor load as the simulator is started with it: its raw error
// against the chamber, its time constant, and the offsets (hundredths) an earlier calibration
// left in it, none in half of them. The errors lie at least 0.2 °C and 0.5 %RH apart, so an
// as-found taken from a neighbour's readings cannot pass for this sensor's own.
struct LoadedSensor {
    int address;
    double biasTemperature;
    double biasHumidity;
    double tau;
    int heldTemperature;
    int heldHumidity;
};

// Addresses with gaps between them (each gap costs Find one probe's timeout), none of them in
// the place of its index.
const QList<LoadedSensor> kEight = {{2, 0.30, 1.5, 1.0, 0, 0},   {3, -0.45, -0.8, 2.0, 15, -40},
                                    {5, 0.85, 2.6, 0.5, 0, 0},   {7, -0.20, -2.1, 1.5, -25, 120},
                                    {8, 0.55, 0.4, 2.0, 0, 0},   {10, -0.75, 3.3, 1.0, 40, -200},
                                    {11, 0.10, -1.6, 2.0, 0, 0}, {13, -0.95, -3.0, 0.5, -60, 75}};

// The offsets an earlier calibration left, written at each sensor's own address before the
// technician's session opens the line. False when a write was not taken.
bool WriteHeldOffsets(const QString& port, int skipped) {
    SensorLink link;
    if (!link.open(port, 9600))
        return false;
    link.setExtraWait(std::chrono::milliseconds(1000));
    for (const LoadedSensor& s : kEight) {
        for (const auto& [quantity, hundredths] :
             {std::pair{Quantity::Temperature, s.heldTemperature},
              std::pair{Quantity::Humidity, s.heldHumidity}}) {
            if (hundredths == 0 || s.address == skipped)
                continue;
            std::optional<ExchangeResult> result;
            QObject::connect(&link, &SensorLink::finished, &link,
                             [&result](const ExchangeResult& r) { result = r; });
            const auto request =
                OwnOffsetWriteRequest(static_cast<std::uint8_t>(s.address), quantity, hundredths);
            if (!request || !link.start(*request))
                return false;
            QDeadlineTimer deadline(kPatience);
            while (!result && !deadline.hasExpired())
                QTest::qWait(10);
            QObject::disconnect(&link, &SensorLink::finished, nullptr, nullptr);
            if (!result || result->verdict.outcome != Outcome::Ok)
                return false;
        }
    }
    return true;
}

QString Joined(double LoadedSensor::*field) {
    QStringList values;
    for (const LoadedSensor& s : kEight)
        values << QString::number(s.*field);
    return values.join(u',');
}

// One sensor as the simulator's status command tells it: registers 0..4, the first four signed,
// and the raw errors it was given.
struct SimStatus {
    QList<int> registers;
    double biasTemperature = 0.0;
    double biasHumidity = 0.0;
};

SimStatus StatusOf(SimSensor& sensor, int address) {
    const QStringList words = sensor.command(u"status at %1"_s.arg(address)).split(u' ');
    SimStatus status;
    const qsizetype at = words.indexOf(u"registers"_s);
    for (qsizetype i = at + 1; at > 0 && i < at + 6 && i < words.size(); ++i) {
        const int v = words.at(i).toInt();
        status.registers << (i < at + 5 && v > 32767 ? v - 65536 : v);
    }
    for (qsizetype i = at + 6; at > 0 && i + 1 < words.size(); i += 2) {
        if (words.at(i) == u"bias-temp"_s)
            status.biasTemperature = words.at(i + 1).toDouble();
        else if (words.at(i) == u"bias-hum"_s)
            status.biasHumidity = words.at(i + 1).toDouble();
    }
    return status;
}

// A PDF's text as pdftotext lays it out, each row of a table on one line.
QString PdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(u"pdftotext"_s, {u"-layout"_s, u"-enc"_s, u"UTF-8"_s, path, u"-"_s});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
}

// What one quantity's rows of a certificate say, "--" read as NaN.
struct CertifiedQuantity {
    double asFound = qQNaN();
    double asFoundError = qQNaN();
    double asLeft = qQNaN();
    double asLeftError = qQNaN();
    QString verdict;
    double offsetBefore = qQNaN();
    double offsetMeant = qQNaN();
    double offsetReadBack = qQNaN();
};

double Number(const QString& text) {
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : qQNaN();
}

// Temperature, then humidity, from the results table ("校准前 25.30 25.00 +0.30 0.118 0.10")
// and the offsets table ("温度 (°C) 0.00 -0.30 -0.30 已写入并读回一致"). The budget's rows
// carry four decimals and match neither.
QList<CertifiedQuantity> CertifiedQuantities(const QString& text) {
    static const QRegularExpression result(
        u"(校准前|校准后)\\s+(-?\\d+\\.\\d\\d|--)\\s+(-?\\d+\\.\\d\\d)\\s+([+-]\\d+\\.\\d\\d|--)"
        "\\s+(\\d+\\.\\d{3}|--)\\s+(\\d+\\.\\d\\d)(?:[ \\t]+(\\S+))?"_s);
    static const QRegularExpression offsets(
        u"(温度|湿度) \\((?:°C|%RH)\\)\\s+(-?\\d+\\.\\d\\d)\\s+(-?\\d+\\.\\d\\d)\\s+"
        "(-?\\d+\\.\\d\\d|--)\\s+\\S"_s);
    QList<CertifiedQuantity> quantities;
    int leftRows = 0;
    for (auto it = result.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1) == u"校准前"_s) {
            quantities.append(CertifiedQuantity());
            quantities.last().asFound = Number(m.captured(2));
            quantities.last().asFoundError = Number(m.captured(4));
        } else if (leftRows < quantities.size()) {
            CertifiedQuantity& q = quantities[leftRows++];
            q.asLeft = Number(m.captured(2));
            q.asLeftError = Number(m.captured(4));
            q.verdict = m.captured(7);
        }
    }
    int offsetRows = 0;
    for (auto it = offsets.globalMatch(text); it.hasNext() && offsetRows < quantities.size();) {
        const QRegularExpressionMatch m = it.next();
        CertifiedQuantity& q = quantities[offsetRows++];
        q.offsetBefore = Number(m.captured(2));
        q.offsetMeant = Number(m.captured(3));
        q.offsetReadBack = Number(m.captured(4));
    }
    return quantities;
}

// The history as the command line prints it for scripts, one list of fields per row.
QList<QStringList> HistoryCsv(const QString& database) {
    QProcess assistant;
    assistant.start(QStringLiteral(KV_ASSISTANT_PATH),
                    {u"history"_s, u"--csv"_s, u"--database"_s, database});
    if (!assistant.waitForFinished(60000) || assistant.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    for (const QString& line :
         QString::fromUtf8(assistant.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        rows << line.trimmed().split(u','); // no tag or number of this load holds a comma
    return rows;
}

} // namespace

class TestAssistantChamber : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aLoadIsCalibratedInOneSettling();
    void eightSettlingSensorsHoldWhatTheirCertificatesSay_data();
    void eightSettlingSensorsHoldWhatTheirCertificatesSay();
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
        const QList<int> registers = m_sensor->registers(address);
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
    QCOMPARE(m_sensor->registers(4).value(2, -1), 0);
    // Nothing after Find to 250: no frame of this step bears its address.
    const QStringList rx = m_sensor->rxLines().mid(afterFind);
    QVERIFY(!rx.isEmpty());
    for (const QString& line : rx)
        QVERIFY2(!line.startsWith(u"rx FA"_s), qPrintable(line));

    // The history has the run with every sensor; a certificate for each of the four (the one
    // that must go alone says why it was not calibrated) and the summary exist.
    HistoryDatabase database;
    QVERIFY2(database.open(m_dir.filePath(u"history.sqlite"_s), HistoryDatabase::Missing::Refuse),
             qPrintable(database.errorText()));
    HistoryStore store(database);
    const std::optional<BatchRecord> saved = store.loadBatch(record.batchNumber);
    QVERIFY(saved.has_value());
    QCOMPARE(saved->sensors.size(), 4);
    QCOMPARE(saved->outcome, RunOutcome::Judged);
    const QDir folder(QDir(m_window->recordPage()->folder()).filePath(record.batchNumber));
    QCOMPARE(folder.entryList({u"*.pdf"_s}).size(), 5);
    QCOMPARE(folder.entryList({u"*.csv"_s}).size(), 1);
    for (const QString& tag : {u"T-01"_s, u"T-02"_s, u"T-03"_s, u"T-04"_s})
        QVERIFY2(folder.entryList(QStringList{u"*"_s + tag + u".pdf"_s}).size() == 1,
                 qPrintable(folder.entryList().join(u", "_s)));
    const QString alone =
        PdfText(folder.filePath(folder.entryList(QStringList{u"*T-04.pdf"_s}).first()))
            .remove(QRegularExpression(u"\\s+"_s));
    QVERIFY2(alone.contains(u"未校准：传感器不接受在其自身地址上的写入"_s), qPrintable(alone));
    QVERIFY2(!alone.contains(u"结论：合格"_s), qPrintable(alone));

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

void TestAssistantChamber::eightSettlingSensorsHoldWhatTheirCertificatesSay_data() {
    QTest::addColumn<int>("refusing");
    QTest::newRow("all eight take their offsets") << 0;
    QTest::newRow("8 refuses writes at its own address") << 8;
}

// Eight sensors, each with its own raw error and time constant, half of them holding offsets
// from an earlier calibration, settle after the chamber moves and are calibrated in one run. Each
// certificate is read back and held against what the simulated sensor itself says: the offsets its
// registers hold, the error it was given, and what it reads now. A sensor that refuses own-address
// writes is listed to go alone, keeps its offsets, and nothing goes to 250 or to the broadcast
// address after Find.
void TestAssistantChamber::eightSettlingSensorsHoldWhatTheirCertificatesSay() {
    QFETCH(int, refusing);
    QVERIFY2(!QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty(),
             "pdftotext (poppler-utils; scripts/deps test) reads the certificates back");
    QStringList addresses;
    for (const LoadedSensor& s : kEight)
        addresses << QString::number(s.address);
    QStringList arguments{u"--steady"_s,
                          u"--temp"_s,
                          u"24"_s,
                          u"--hum"_s,
                          u"47"_s,
                          u"--address"_s,
                          addresses.join(u','),
                          u"--bias-temp"_s,
                          Joined(&LoadedSensor::biasTemperature),
                          u"--bias-hum"_s,
                          Joined(&LoadedSensor::biasHumidity),
                          u"--tau"_s,
                          Joined(&LoadedSensor::tau)};
    if (refusing != 0)
        arguments << u"--refuse-own-writes"_s << QString::number(refusing);
    m_sensor = new SimSensor(QStringLiteral(KV_SIM_PATH));
    QVERIFY(m_sensor->start(arguments));
    QVERIFY(WriteHeldOffsets(m_sensor->port(), refusing));
    makeWindow();
    find(8);
    const qsizetype afterFind = m_sensor->rxLines().size();

    // Tags that name the row and the address, so that no two runs' certificates or history
    // rows can be taken for each other.
    const QString prefix = refusing != 0 ? u"R"_s : u"E"_s;
    QHash<int, QString> tagOf;
    QStringList tags;
    for (const LoadedSensor& s : kEight) {
        tagOf.insert(s.address, u"%1-%2"_s.arg(prefix).arg(s.address, 2, 10, QChar(u'0')));
        tags << tagOf.value(s.address);
    }
    ChamberPage* page = m_window->chamberPage();
    // Tight enough that a sensor counts as stable only once it has all but settled.
    page->temperatureSpreadField()->setValue(0.02);
    page->humiditySpreadField()->setValue(0.1);
    // The chamber moves to its set point as the watch begins, so that no window can hold the
    // old readings alone; each sensor follows with its own time constant.
    QVERIFY(m_sensor->command(u"set temp 25"_s).startsWith(u"ok"_s));
    QVERIFY(m_sensor->command(u"set hum 50"_s).startsWith(u"ok"_s));
    loadAndWatch(tags);
    fillReference(QDate::currentDate().addMonths(6));
    page->whenStableButton()->click();
    QTRY_VERIFY2_WITH_TIMEOUT(!page->filesLabel()->text().isEmpty(),
                              qPrintable(page->steps()->toPlainText()), 4 * kPatience);
    const QString batchNumber = page->batch()->record().batchNumber;
    const QDir folder(QDir(m_window->recordPage()->folder()).filePath(batchNumber));

    // The load's summary, state and detail per sensor and quantity.
    const QStringList summaries = folder.entryList({u"*.csv"_s});
    QCOMPARE(summaries.size(), 1);
    QFile summary(folder.filePath(summaries.first()));
    QVERIFY(summary.open(QIODevice::ReadOnly));
    QHash<QString, QStringList> summaryStates;
    for (const QString& line :
         QString::fromUtf8(summary.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.trimmed().split(u','); // no tag here holds a comma
        summaryStates[fields.value(2)] << fields.value(5) + u'/' + fields.value(6);
    }
    QCOMPARE(summaryStates.value(u"tag"_s), QStringList{u"state/state detail"_s});

    const double tolerance[2] = {page->temperatureToleranceField()->value(),
                                 page->humidityToleranceField()->value()};
    const char* const quantityName[2] = {"temperature", "humidity"};
    QHash<int, QList<int>> readsNow; // address: registers 0 and 1 once the run has ended
    for (const LoadedSensor& loaded : kEight) {
        const SimStatus status = StatusOf(*m_sensor, loaded.address);
        QCOMPARE(status.registers.size(), 5);
        readsNow.insert(loaded.address, status.registers.mid(0, 2));
        const double bias[2] = {status.biasTemperature, status.biasHumidity};
        const QString tag = tagOf.value(loaded.address);

        if (loaded.address == refusing) {
            // It keeps what it had, and the load's summary says why it was not calibrated.
            QCOMPARE(status.registers.mid(2, 2), QList<int>({0, 0}));
            QCOMPARE(summaryStates.value(tag),
                     QStringList({u"must be alone/write: exception 2"_s,
                                  u"must be alone/write: exception 2"_s}));
            continue;
        }
        QCOMPARE(summaryStates.value(tag), QStringList({u"calibrated/"_s, u"calibrated/"_s}));
        const QStringList files = folder.entryList(QStringList{u"* "_s + tag + u".pdf"_s});
        QVERIFY2(files.size() == 1, qPrintable(tag + u": "_s + folder.entryList().join(u", "_s)));
        const QString text = PdfText(folder.filePath(files.first()));
        const QString squeezed = QString(text).remove(QRegularExpression(u"\\s+"_s));
        QVERIFY2(squeezed.contains(u"Modbus地址%1"_s.arg(loaded.address)), qPrintable(text));
        const QList<CertifiedQuantity> certified = CertifiedQuantities(text);
        QVERIFY2(certified.size() == 2, qPrintable(text));
        const QString where = u"%1 at %2: "_s.arg(tag).arg(loaded.address);
        QVERIFY2(squeezed.contains(u"结论：合格"_s), qPrintable(where + text));
        for (int q = 0; q < 2; ++q) {
            const CertifiedQuantity& c = certified.at(q);
            const QString detail = where + QLatin1String(quantityName[q]) + u"\n"_s + text;
            // The offsets it names are the ones the sensor held and holds, read back as meant.
            QCOMPARE(qRound(c.offsetBefore * 100.0),
                     q == 0 ? loaded.heldTemperature : loaded.heldHumidity);
            QVERIFY2(qAbs(c.offsetReadBack * 100.0 - status.registers.at(2 + q)) < 0.5,
                     qPrintable(detail));
            QCOMPARE(c.offsetReadBack, c.offsetMeant);
            // As found: the sensor's own raw error against the reference with the offset it
            // held, all but settled; the new offset undoes the raw error alone.
            QVERIFY2(qAbs(c.asFoundError - bias[q] - c.offsetBefore) <= tolerance[q] / 4.0,
                     qPrintable(detail));
            QVERIFY2(qAbs(c.offsetReadBack + bias[q]) <= tolerance[q] / 4.0, qPrintable(detail));
            // As left: what the sensor reads now, within tolerance of the reference.
            QVERIFY2(qAbs(c.asLeft * 100.0 - status.registers.at(q)) <= 1.5, qPrintable(detail));
            QVERIFY2(qAbs(c.asLeftError) <= tolerance[q], qPrintable(detail));
            QCOMPARE(c.verdict, u"合格"_s);
        }
    }

    // The sensor that refused is the one listed to go alone; the others are not.
    QCOMPARE(page->aloneList()->count(), refusing != 0 ? 1 : 0);
    if (refusing != 0)
        QVERIFY2(page->aloneList()->item(0)->text().contains(tagOf.value(refusing)),
                 qPrintable(page->aloneList()->item(0)->text()));
    // Nothing after Find to 250 or to the broadcast address, and no write to either ever.
    const QStringList rx = m_sensor->rxLines();
    QVERIFY(rx.size() > afterFind);
    for (qsizetype i = 0; i < rx.size(); ++i) {
        const QString& line = rx.at(i);
        QVERIFY2(!line.startsWith(u"rx 00"_s) && !line.startsWith(u"rx FA 06"_s), qPrintable(line));
        QVERIFY2(i < afterFind || !line.startsWith(u"rx FA"_s), qPrintable(line));
    }

    // The history, as the command line reads it from the file: all eight with this run, both
    // quantities each, the verdict of each as the sensor turned out, and as left what the
    // sensor reads now.
    const QList<QStringList> history = HistoryCsv(m_dir.filePath(u"history.sqlite"_s));
    QVERIFY(!history.isEmpty());
    const QStringList header = history.first();
    const qsizetype tagColumn = header.indexOf(u"tag"_s);
    const qsizetype addressColumn = header.indexOf(u"address"_s);
    const qsizetype batchColumn = header.indexOf(u"batch"_s);
    const qsizetype quantityColumn = header.indexOf(u"quantity"_s);
    const qsizetype verdictColumn = header.indexOf(u"verdict"_s);
    const qsizetype asLeftColumn = header.indexOf(u"as left"_s);
    QVERIFY2(tagColumn >= 0 && addressColumn >= 0 && batchColumn >= 0 && quantityColumn >= 0 &&
                 verdictColumn >= 0 && asLeftColumn >= 0,
             qPrintable(header.join(u',')));
    QHash<QString, QStringList> runs; // tag: "quantity verdict" of each row of this batch
    for (const QStringList& row : history.mid(1)) {
        if (row.value(batchColumn) != batchNumber)
            continue;
        const QString tag = row.value(tagColumn);
        const int address = tagOf.key(tag);
        QCOMPARE(row.value(addressColumn), QString::number(address));
        runs[tag] << row.value(quantityColumn) + u' ' + row.value(verdictColumn);
        if (address != refusing) {
            const int now = readsNow.value(address).value(
                row.value(quantityColumn) == u"temperature"_s ? 0 : 1, -100000);
            QVERIFY2(qAbs(Number(row.value(asLeftColumn)) * 100.0 - now) <= 1.5,
                     qPrintable(row.join(u',') + u" now "_s + QString::number(now)));
        }
    }
    QCOMPARE(runs.size(), 8);
    for (const LoadedSensor& loaded : kEight) {
        const QString verdict = loaded.address == refusing ? QString() : u"pass"_s;
        QCOMPARE(runs.value(tagOf.value(loaded.address)),
                 QStringList({u"temperature "_s + verdict, u"humidity "_s + verdict}));
    }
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
    QCOMPARE(m_sensor->registers(5).value(2), -20);
    QCOMPARE(m_sensor->registers(6).value(2), 10);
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
