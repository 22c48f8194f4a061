// A chamber-load of three sensors calibrated by the Windows build under Wine, on QSerialPort's
// Windows backend with COM1 mapped to the simulated sensors' pseudo-terminal (addresses 3, 7 and
// 12, each with its own bias; run-windows-endtoend.sh starts them): the real link, the real
// chamber watch and the batch calibration to a judged end, every step kept in an SQLite history
// through Qt SQL's SQLite driver as it happens, then each sensor's certificate and the load's
// summary written. The sensors must end holding exactly the offsets the record names, and not
// one frame may go to 250 while three sensors answer.
#include "calibrating/batchcalibration.h"
#include "calibrating/chamberwatchsession.h"
#include "records/batchsummary.h"
#include "records/batchsummarypdf.h"
#include "records/calibrationhistory.h"
#include "records/certificate.h"
#include "records/historydatabase.h"
#include "records/historystore.h"
#include "sensorlink/sensorlink.h"
#include "tests/windows_endtoend/sensorcommands.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int kPatience = 100000; // ms: two settlings under Wine on a loaded machine, within the
                                  // test function's 120 s
const QList<std::uint8_t> kLoad{3, 7, 12};

// The simulator's status words as register values, by address ("registers 2500 5000 65506 ..."
// after "address 3").
QHash<int, QList<int>> RegistersByAddress(const QString& status) {
    QHash<int, QList<int>> registers;
    const QStringList words = status.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i + 7 < words.size(); ++i) {
        if (words.at(i) != u"address"_s || words.at(i + 2) != u"registers"_s)
            continue;
        QList<int> values;
        for (qsizetype j = i + 3; j < i + 8; ++j)
            values << words.at(j).toInt();
        registers.insert(words.at(i + 1).toInt(), values);
    }
    return registers;
}

int RegisterOf(int hundredths) {
    return hundredths < 0 ? hundredths + 65536 : hundredths;
}

} // namespace

class TestChamberLoadWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void threeSensorsCalibratedAndKept();

private:
    QStringList simReceived() const;

    QTemporaryDir m_dir;
    SensorCommands m_sensors;
};

void TestChamberLoadWindows::initTestCase() {
    if (qEnvironmentVariableIsEmpty("KV_SIM_LOG") || !m_sensors.available())
        QSKIP("needs the simulated sensors behind COM1: run it through run-windows-endtoend.sh");
    QVERIFY(m_dir.isValid());
    QVERIFY2(QSqlDatabase::isDriverAvailable(u"QSQLITE"_s),
             qPrintable(QSqlDatabase::drivers().join(u", "_s)));
}

void TestChamberLoadWindows::threeSensorsCalibratedAndKept() {
    SensorLink link;
    // Wine takes tens of milliseconds more than Windows to report a reply, a loaded machine
    // more: the rounds only slow down.
    link.setExtraWait(1000ms);
    QVERIFY2(link.open(u"COM1"_s, 9600), qPrintable(link.errorText()));
    QStringList sent;
    connect(&link, &SensorLink::frameSent, this,
            [&sent](const QByteArray& frame) { sent << QString::fromLatin1(frame.toHex(' ')); });

    ChamberWatchSession watch(&link);
    ChamberCriteria criteria;
    criteria.windowMs = 4000;
    watch.setCriteria(criteria);
    QVERIFY(watch.start(9600, kLoad, 500ms));

    HistoryDatabase database;
    const QString historyPath = m_dir.filePath(u"history.sqlite"_s);
    QVERIFY2(database.open(historyPath), qPrintable(database.errorText()));
    HistoryStore store(database);

    BatchCalibration run(&link, &watch);
    int saved = 0;
    QStringList saveErrors;
    connect(&run, &BatchCalibration::recordChanged, this, [&](const BatchRecord& record) {
        if (store.save(record))
            ++saved;
        else
            saveErrors << store.errorText();
    });
    QStringList lost;
    connect(&watch, &ChamberWatch::lost, this, [&lost](const QString& why) { lost << why; });
    std::optional<BatchRecord> ended;
    connect(&run, &BatchCalibration::ended, this, [&ended](const BatchRecord& r) { ended = r; });

    BatchRequest request;
    request.reference = {u"Chamber reference"_s,           u"R-1187"_s, u"CAL-2026-0412"_s,
                         QDate::currentDate().addYears(1), 0.10,        1.0};
    request.temperatureReference = 25.00;
    request.humidityReference = 50.00;
    request.temperatureTolerance = 0.1;
    request.humidityTolerance = 0.5;
    request.chamberUniformityTemperature = 0.02;
    request.chamberUniformityHumidity = 0.1;
    request.tags = {{3, u"T-03"_s}, {7, u"T-07"_s}, {12, u"T-12"_s}};
    request.batchNumber = store.nextBatchNumber(QDate::currentDate());
    QVERIFY2(!request.batchNumber.isEmpty(), qPrintable(store.errorText()));
    request.port = u"COM1"_s;
    request.baud = 9600;
    request.lab = {u"Calibration lab"_s, u"1 Lab Road"_s, QString(), u"A. Technician"_s,
                   u"B. Approver"_s};
    const auto refusal = run.arm(request);
    QVERIFY2(!refusal, refusal ? qPrintable(QString::number(int(refusal->why))) : "");
    QTRY_VERIFY_WITH_TIMEOUT(ended.has_value(), kPatience);
    watch.stop();

    QStringList states;
    for (const BatchSensor& s : ended->sensors)
        states << u"%1: state %2 %3"_s.arg(s.address).arg(int(s.state)).arg(s.stateDetail);
    QVERIFY2(ended->outcome == RunOutcome::Judged,
             qPrintable(u"outcome %1, stop %2; "_s.arg(int(ended->outcome)).arg(int(ended->stop)) +
                        states.join(u"; "_s) + u"; lost: "_s + lost.join(u", "_s)));
    QVERIFY2(saveErrors.isEmpty(), qPrintable(saveErrors.join(u"; "_s)));
    QVERIFY(saved >= 4);
    QCOMPARE(ended->sensors.size(), 3);
    for (const BatchSensor& s : ended->sensors) {
        QCOMPARE(s.state, BatchSensorState::Calibrated);
        for (const auto& q : {s.temperature, s.humidity}) {
            QVERIFY(q.has_value());
            QCOMPARE(q->calibrated.verdict, Verdict::Pass);
        }
    }

    // The sensors hold exactly what the record says was written and read back: the reference
    // less each one's bias.
    const QString status = m_sensors.ask(u"status"_s);
    QVERIFY2(status.startsWith(u"ok status"_s), qPrintable(status));
    qInfo("%s; %d steps saved; %lld frames sent", qPrintable(status), saved,
          static_cast<long long>(sent.size()));
    const QHash<int, QList<int>> registers = RegistersByAddress(status);
    for (const BatchSensor& s : ended->sensors) {
        const QList<int> held = registers.value(s.address);
        QCOMPARE(held.size(), 5);
        QVERIFY(s.temperature->calibrated.offsetNow.has_value());
        QCOMPARE(*s.temperature->calibrated.offsetNow, s.temperature->calibrated.offsetMeant);
        QCOMPARE(held.at(2), RegisterOf(qRound(*s.temperature->calibrated.offsetNow * 100)));
        QCOMPARE(held.at(3), RegisterOf(qRound(*s.humidity->calibrated.offsetNow * 100)));
        // And they read the chamber now, to the last hundredth of the bias taken off.
        QVERIFY2(qAbs(held.at(0) - 2500) <= 1, qPrintable(status));
        QVERIFY2(qAbs(held.at(1) - 5000) <= 1, qPrintable(status));
    }
    QCOMPARE(registers.value(3).at(2), RegisterOf(-30));
    QCOMPARE(registers.value(7).at(2), RegisterOf(20));
    QCOMPARE(registers.value(12).at(3), RegisterOf(0));

    // Not one frame to 250 (FA) or to the broadcast, from the link or at the sensors.
    QVERIFY(!sent.isEmpty());
    for (const QString& frame : std::as_const(sent))
        QVERIFY2(frame.startsWith(u"03 "_s) || frame.startsWith(u"07 "_s) ||
                     frame.startsWith(u"0c "_s),
                 qPrintable(frame));
    const QStringList received = simReceived();
    QVERIFY(!received.isEmpty());
    for (const QString& line : received)
        QVERIFY2(!line.startsWith(u"rx FA"_s) && !line.startsWith(u"rx 00"_s), qPrintable(line));

    // The history, read back from the file through a connection of its own, holds the load as
    // it ended: every sensor by its tag, both quantities judged.
    database.close();
    HistoryDatabase reread;
    QVERIFY2(reread.open(historyPath, HistoryDatabase::Missing::Refuse),
             qPrintable(reread.errorText()));
    QString error;
    const auto history =
        LoadCalibrationHistory(reread, QString(), 12, QDate::currentDate(), &error);
    QVERIFY2(history.has_value(), qPrintable(error));
    QStringList tags;
    for (const SensorHistory& sensor : *history) {
        tags << sensor.tag;
        QCOMPARE(sensor.runs.size(), 1);
        QVERIFY(sensor.runs.first().passed());
        QCOMPARE(sensor.runs.first().batchNumber, request.batchNumber);
    }
    tags.sort();
    QCOMPARE(tags, (QStringList{u"T-03"_s, u"T-07"_s, u"T-12"_s}));
    const std::optional<BatchRecord> kept = HistoryStore(reread).loadBatch(request.batchNumber);
    QVERIFY(kept.has_value());
    QCOMPARE(kept->outcome, RunOutcome::Judged);

    // Each sensor's certificate and the load's summary, as the technician takes them away.
    for (int i = 0; i < ended->sensors.size(); ++i) {
        const QString path = m_dir.filePath(CertificateFileName(*kept, i));
        const QString failed =
            WriteCertificate(path, *kept, i, QDate::currentDate(), u"kv4627s-assistant test"_s);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QFile pdf(path);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
    }
    const QString summaryCsv = m_dir.filePath(u"summary.csv"_s);
    QCOMPARE(WriteBatchSummaryCsv(summaryCsv, *kept), QString());
    QFile csv(summaryCsv);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString summary = QString::fromUtf8(csv.readAll());
    QVERIFY(summary.startsWith(BatchSummaryCsvHeader()));
    for (const QString& tag : std::as_const(tags))
        QVERIFY2(summary.contains(tag), qPrintable(summary));
    const QString summaryPdf = m_dir.filePath(u"summary.pdf"_s);
    QCOMPARE(
        WriteBatchSummaryPdf(summaryPdf, *kept, QDate::currentDate(), u"kv4627s-assistant test"_s),
        QString());
    QVERIFY(QFileInfo(summaryPdf).size() > 1000);
}

QStringList TestChamberLoadWindows::simReceived() const {
    QFile log(qEnvironmentVariable("KV_SIM_LOG"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray& line : log.readAll().split('\n')) {
        if (line.startsWith("rx "))
            lines.append(QString::fromLatin1(line.trimmed()));
    }
    return lines;
}

QTEST_MAIN(TestChamberLoadWindows)
#include "tst_chamberloadwindows.moc"
