// The assistant as a technician sees it on an X server: the caption the window manager
// shows, every label, button and tab wide enough for its text, and screenshots of the four
// steps with a simulated sensor found, watched and calibrated.

#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/calibratepage.h"
#include "assistantwindow/chamberloadtable.h"
#include "assistantwindow/chamberpage.h"
#include "assistantwindow/chamberplot.h"
#include "assistantwindow/chamberreferenceform.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/historypage.h"
#include "assistantwindow/recordpage.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/watchpage.h"
#include "assistantwindow/watchsession.h"
#include "records/historydatabase.h"
#include "records/historystore.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/assistant_window/recordingmessenger.h"
#include "tests/support/cuttexts.h"
#include "tests/support/desktop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds, and an upper limit rather than a delay: the waits that use it end as soon as their
// condition holds. Slow steps multiply it, so 3 * kPatience gives a calibration up to three
// minutes.
constexpr int kPatience = 60000;

} // namespace

// One window and one simulated sensor, made in initTestCase(), serve every slot, and Qt Test runs
// the slots in the order they are declared. State therefore carries over: chamberLoad() and
// historyStep() work in the window the earlier steps left behind. Each screenshot goes through
// shoot(), which also fails on cut text.
class TestAssistantScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void caption();
    void everyStepWholeOnScreen();
    void chamberLoad();
    void historyStep();

private:
    void shoot(const QString& name);

    QDir m_shots;
    // Holds the settings, histories and files a run writes. It is declared before m_window, so
    // even without cleanupTestCase() the window is destroyed first and the folder removed after
    // it.
    QTemporaryDir m_dir;
    SimSensor m_sensor{QStringLiteral(KV_SIM_PATH)};
    SimSensor m_load{QStringLiteral(KV_SIM_PATH)};
    // Borrowed: the window's constructor takes over the owning pointer, so this must not be used
    // once m_window is reset.
    RecordingMessenger* m_messenger = nullptr;
    std::unique_ptr<AssistantWindow> m_window;
};

void TestAssistantScreen::initTestCase() {
    // A failed check in this slot makes Qt Test skip all the others, so a run without a real X
    // server stops here instead of giving meaningless pictures.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY2(!QStandardPaths::findExecutable(u"xprop"_s).isEmpty(),
             "xprop (Debian package x11-utils) reads the caption");
    const QString shots = qEnvironmentVariable("KV_SCREENSHOTS");
    QVERIFY2(!shots.isEmpty(), "KV_SCREENSHOTS names the folder for the screenshots");
    QVERIFY(QDir().mkpath(shots));
    m_shots.setPath(shots);
    QVERIFY(m_dir.isValid());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Must come before the window is built, so that settings opened in the default format go to
    // the temporary folder and not to the user's own.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
    qputenv("KV4627S_HISTORY", m_dir.filePath(u"history.sqlite"_s).toLocal8Bit());
    if (qEnvironmentVariableIntValue("KV_DARK") == 1)
        QApplication::setPalette(DarkDesktopPalette());

    // A sensor 0.8 °C warm, settling, with a little noise; COM1 leads to it.
    QVERIFY(m_sensor.start({u"--steady"_s, u"--temp"_s, u"20"_s, u"--tau"_s, u"1"_s,
                            u"--noise-temp"_s, u"0.01"_s, u"--noise-hum"_s, u"0.05"_s, u"--seed"_s,
                            u"3"_s, u"--address"_s, u"7"_s, u"--baud"_s, u"9600"_s}));
    // The sensor starts at 20 and is then sent to 25.8, which gives it something to settle
    // towards. everyStepWholeOnScreen() later types 25.00 as the reference, so the error to be
    // found is 25.8 - 25.00 = 0.8 °C.
    QVERIFY(m_sensor.command(u"set temp 25.8"_s).startsWith(u"ok"_s));
    qputenv("KV4627S_COM1", m_sensor.port().toLocal8Bit());

    auto messenger = std::make_unique<RecordingMessenger>();
    // Taken before the move, which leaves the unique_ptr empty.
    m_messenger = messenger.get();
    m_window = std::make_unique<AssistantWindow>(std::move(messenger));
    m_window->move(0, 0);
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kPatience));
}

// The window goes first, so it is not still talking to a port whose simulator has stopped. m_load
// is stopped even if chamberLoad() was skipped and never started it, so stop() has to cope with
// that.
void TestAssistantScreen::cleanupTestCase() {
    m_window.reset();
    m_sensor.stop();
    m_load.stop();
}

// The picture is saved before the texts are checked, so a step that fails for cut text still
// leaves its screenshot to look at. A failed check here returns only from this helper: the calling
// slot is marked as failed but runs on.
void TestAssistantScreen::shoot(const QString& name) {
    QTest::qWait(300); // let the step finish drawing
    const QPixmap shot = m_window->screen()->grabWindow(m_window->winId());
    QVERIFY(!shot.isNull());
    QVERIFY2(shot.save(m_shots.filePath(name)), qPrintable(m_shots.filePath(name)));
    const QStringList cut = CutTexts(m_window.get());
    QVERIFY2(cut.isEmpty(), qPrintable(name + u":\n"_s + cut.join(u'\n')));
}

void TestAssistantScreen::caption() {
    // Compared whole, so anything appended to the title on its way to the window manager fails
    // too.
    QCOMPARE(WindowManagerCaption(m_window.get()), u"KV4627S 校准助手"_s);
    // The whole window is on the screen.
    QVERIFY(m_window->screen()->availableGeometry().contains(m_window->frameGeometry()));
}

// Find, then watch, calibrate and record, each step's screenshot taken where it shows the
// most: the found sensor, the plot with statistics, the verdict, the files written.
void TestAssistantScreen::everyStepWholeOnScreen() {
    FindPage* find = m_window->findPage();
    find->refreshPorts();
    m_window->steps()->setCurrentIndex(0);
    find->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->results()->rowCount() >= 1, kPatience);
    // Results can appear while the search is still running. Waiting for the start button as well
    // means the row is picked only after the search has ended.
    QTRY_VERIFY_WITH_TIMEOUT(find->startButton()->isEnabled(), kPatience);
    find->results()->selectRow(0);
    // Address 7 is the one the simulator was started with. The watch and calibrate steps below
    // enter no address, so they rely on this selection having reached the sensor bar.
    QCOMPARE(m_window->sensorBar()->target().address, 7);
    shoot(u"1-find.png"_s);

    m_window->steps()->setCurrentIndex(1);
    WatchPage* watch = m_window->watchPage();
    watch->windowField()->setValue(5);
    watch->intervalField()->setValue(200);
    watch->spanField()->setCurrentIndex(0);
    watch->startButton()->click();
    QTRY_COMPARE_WITH_TIMEOUT(watch->stableLabel()->text(), u"稳定"_s, kPatience);
    // Done only once the reading is stable: 1.5 s of silence, then 3 s of answers, so the curve is
    // drawn on both sides of the gap.
    QVERIFY(m_sensor.command(u"fault silent"_s).startsWith(u"ok"_s));
    QTest::qWait(1500); // a gap in the plot
    QVERIFY(m_sensor.command(u"fault none"_s).startsWith(u"ok"_s));
    QTest::qWait(3000);
    shoot(u"2-watch.png"_s);

    // Set before calibrating, so that the record of the run lands in the temporary folder.
    m_window->recordPage()->setCalibrationFile(m_dir.filePath(u"calibrations.csv"_s));
    m_window->steps()->setCurrentIndex(2);
    CalibratePage* calibrate = m_window->calibratePage();
    calibrate->temperatureReferenceField()->setText(u"25.00"_s);
    calibrate->whenStableButton()->click();
    // Any text ends the wait. Whether the verdict is a pass is not checked here.
    QTRY_VERIFY_WITH_TIMEOUT(!calibrate->verdictLabel()->text().isEmpty(), 3 * kPatience);
    shoot(u"3-calibrate.png"_s);

    m_window->steps()->setCurrentIndex(3);
    // Nobody is there to answer a file dialog, so the paths are laid out beforehand in the order
    // of the clicks: readings.csv for the log button, report.pdf for the report button.
    m_messenger->files << m_dir.filePath(u"readings.csv"_s) << m_dir.filePath(u"report.pdf"_s);
    m_window->recordPage()->logButton()->click();
    m_window->recordPage()->reportButton()->click();
    QTest::qWait(1000);
    shoot(u"4-record.png"_s);
    // Nothing in this slot empties the list, so a warning raised by an earlier step fails the test
    // here too.
    QVERIFY(m_messenger->warned.isEmpty());
}

// A chamber-load of three sensors settling on COM2: watched all together with two picked for
// the plot, then calibrated at once, the results shown.
void TestAssistantScreen::chamberLoad() {
    // A whole load's settling takes minutes: its screens at 100 %, 200 % and dark say enough.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == u"1.5"_s)
        QSKIP("the chamber-load's screens are taken at 100 %, 200 % and on the dark desktop");
    // The comma lists run parallel to the addresses: address 2 gets a temperature bias of -0.2, a
    // humidity bias of -0.8 and a tau of 6. Different taus make the three curves settle at
    // different speeds.
    QVERIFY(m_load.start({u"--steady"_s, u"--temp"_s, u"20"_s, u"--hum"_s, u"45"_s, u"--address"_s,
                          u"1,2,3"_s, u"--bias-temp"_s, u"0.3,-0.2,0.1"_s, u"--bias-hum"_s,
                          u"1.5,-0.8,0.4"_s, u"--tau"_s, u"3,6,9"_s, u"--noise-temp"_s, u"0.01"_s,
                          u"--seed"_s, u"5"_s}));
    QVERIFY(m_load.command(u"set temp 25"_s).startsWith(u"ok"_s));
    QVERIFY(m_load.command(u"set hum 50"_s).startsWith(u"ok"_s));
    qputenv("KV4627S_COM2", m_load.port().toLocal8Bit());
    m_window->recordPage()->setFolder(m_dir.filePath(u"records"_s));
    FindPage* find = m_window->findPage();
    // COM2 was set only after the window was built, so the port list has to be read again before
    // it can be ticked.
    find->refreshPorts();
    // Only COM2 stays ticked. The first sensor still answers on COM1 and would spoil the exact
    // count of three below.
    for (int i = 0; i < find->portList()->count(); ++i)
        find->portList()->item(i)->setCheckState(
            find->portList()->item(i)->text().startsWith(u"COM2"_s) ? Qt::Checked : Qt::Unchecked);
    m_window->steps()->setCurrentIndex(0);
    find->startButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->results()->rowCount() == 3, 3 * kPatience);
    // All three sensors are in, so the rest of the search is cut short; the next line waits until
    // it has really stopped.
    find->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->startButton()->isEnabled(), kPatience);

    ChamberPage* page = m_window->chamberPage();
    m_window->steps()->setCurrentWidget(page);
    page->loadButton()->click();
    const QStringList tags = {u"T-01"_s, u"T-02"_s, u"T-03"_s};
    // item() returns null for a row that does not exist, so this relies on the load button having
    // taken over all three sensors found.
    for (int row = 0; row < tags.size(); ++row)
        page->loadTable()->item(row, ChamberLoadTable::Tag)->setText(tags.at(row));
    page->windowField()->setValue(10);
    page->intervalField()->setValue(500);
    page->startButton()->click();
    ChamberReferenceForm* form = page->referenceForm();
    form->nameField()->setText(u"HygroRef 5"_s);
    form->serialField()->setText(u"R-1"_s);
    form->certificateField()->setText(u"CNAS-2026-0815"_s);
    // Counted from today, so the certificate is in date whenever the test runs.
    form->dueField()->setDate(QDate::currentDate().addMonths(6));
    form->temperatureUncertaintyField()->setValue(0.05);
    form->humidityUncertaintyField()->setValue(0.8);
    // Both references equal the values the simulator was set to, 25 and 50, so the errors to be
    // found are the biases given at its start.
    form->temperatureReadingField()->setText(u"25.00"_s);
    form->humidityReadingField()->setText(u"50.00"_s);
    QTest::qWait(12000); // the settling under way in the plot
    // The page scrolls: the watch and its plot in view.
    QScrollArea* scroll = page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    scroll->ensureWidgetVisible(page->plot());
    shoot(u"5-chamber-watch.png"_s);

    page->whenStableButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->filesLabel()->text().isEmpty(), 4 * kPatience);
    scroll->ensureWidgetVisible(page->filesLabel());
    shoot(u"5-chamber-results.png"_s);
}

// History with a few sensors of two loads, one overdue and one that never passed, the lab's
// details filled in, and the runs of the overdue one shown.
void TestAssistantScreen::historyStep() {
    // A history of its own: the chamber-load before it kept its run in the window's.
    const QString path = m_dir.filePath(u"history-step.sqlite"_s);
    qputenv("KV4627S_HISTORY", path.toLocal8Bit());
    {
        // The inner block destroys the store and then the database it refers to before the window
        // turns to the same file.
        HistoryDatabase database;
        QVERIFY2(database.open(path), qPrintable(database.errorText()));
        HistoryStore store(database);
        // Six runs of five tags, CH-01 appearing twice. The days are counted back from today, so
        // the age of each calibration stays the same whenever the test runs.
        const struct {
            const char* tag;
            QDate day;
            double foundT, leftT, foundH, leftH;
            Verdict verdict;
        } runs[] = {
            {"CH-01", QDate::currentDate().addMonths(-25), 25.31, 25.02, 51.2, 50.1, Verdict::Pass},
            {"CH-01", QDate::currentDate().addMonths(-13), 25.24, 25.01, 51.0, 50.2, Verdict::Pass},
            {"CH-02", QDate::currentDate().addMonths(-13), 24.80, 24.99, 49.1, 50.0, Verdict::Pass},
            {"CH-03", QDate::currentDate().addMonths(-2), 25.12, 25.00, 50.6, 50.1, Verdict::Pass},
            {"CH-04", QDate::currentDate().addMonths(-2), 25.90, 25.40, 52.6, 51.0, Verdict::Fail},
            {"LAB-REF-7", QDate::currentDate().addDays(-20), 25.05, 25.01, 50.3, 50.0,
             Verdict::Pass},
        };
        int number = 0;
        for (const auto& run : runs) {
            BatchRecord r;
            // The running number keeps batch numbers apart when runs share a day: CH-01 and CH-02,
            // both 13 months back, end in -02 and -03. It is raised here, so the address below
            // gets the new value.
            r.batchNumber = u"%1-%2"_s.arg(run.day.toString(u"yyyyMMdd"_s))
                                .arg(++number, 2, 10, QLatin1Char('0'));
            r.started = QDateTime(run.day, QTime(9, 0), QTimeZone::systemTimeZone());
            r.finished = r.started.addSecs(2 * 3600);
            r.port = u"/dev/ttyUSB0"_s;
            r.outcome = RunOutcome::Judged;
            BatchSensor s;
            s.tag = QString::fromUtf8(run.tag);
            s.address = number;
            s.state = BatchSensorState::Calibrated;
            for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
                const bool t = q == Quantity::Temperature;
                BatchQuantity b;
                b.calibrated.reference = t ? 25.0 : 50.0;
                b.calibrated.tolerance = t ? 0.2 : 1.5;
                b.calibrated.asFound = t ? run.foundT : run.foundH;
                b.calibrated.asLeft = t ? run.leftT : run.leftH;
                // The table's verdict applies to temperature only. CH-04 is left at 25.40, 0.40
                // off against a tolerance of 0.2, and fails; its humidity of 51.0 is within 1.5 of
                // 50 and passes.
                b.calibrated.verdict = t ? run.verdict : Verdict::Pass;
                s.quantity(q) = b;
            }
            r.sensors << s;
            QVERIFY2(store.save(r), qPrintable(store.errorText()));
        }
    }
    HistoryPage* history = m_window->historyPage();
    history->labNameField()->setText(u"苏州计量实验室"_s);
    history->labAddressField()->setText(u"苏州市工业园区星湖街 12 号"_s);
    history->calibratedByField()->setText(u"李伟"_s);
    history->approvedByField()->setText(u"张敏"_s);
    m_window->steps()->setCurrentWidget(history);
    // One row for each tag, not for each run: six runs, five sensors.
    QTRY_COMPARE_WITH_TIMEOUT(history->sensorTable()->rowCount(), 5, kPatience);
    history->sensorTable()->selectRow(1);
    // CH-01 in the second row shows the list is not sorted by tag alone.
    QCOMPARE(history->sensorTable()->item(1, 0)->text(), u"CH-01"_s);
    // Two runs of CH-01, each with a temperature and a humidity, make four rows.
    QCOMPARE(history->runTable()->rowCount(), 4);
    shoot(u"6-history.png"_s);
    // This removes the variable and does not bring back the path from initTestCase(), so a slot
    // added after this one has to set its own.
    qunsetenv("KV4627S_HISTORY");
}

QTEST_MAIN(TestAssistantScreen)
#include "tst_assistantscreen.moc"
