// The chamber-load's watch (step 5) as the Windows build of the window draws it under Wine: three
// simulated sensors on COM1 (run-windows-endtoend.sh starts them and maps the port) found by
// Find, loaded, tagged and watched while the chamber moves to its set point, and the screen
// saved with the readings, spreads, trends, waits, the plot of the picked sensors and the
// round's time beside its floor. One run a look: KV_RUN names it (x1, x2, dark), KV_DPI is the
// desktop's dots per inch that run-windows-screen.sh set (192 for 200 %), KV_DARK=1 puts it on
// a dark desktop.
#include "assistantwindow/assistantwindow.h"
#include "assistantwindow/chamberloadtable.h"
#include "assistantwindow/chamberpage.h"
#include "assistantwindow/chamberplot.h"
#include "assistantwindow/chamberreferenceform.h"
#include "assistantwindow/chamberwatchmodel.h"
#include "assistantwindow/desktopstyle.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/hexlog.h"
#include "assistantwindow/sensorbar.h"
#include "calibrating/chamberwatchsession.h"
#include "records/historydatabase.h"
#include "tests/assistant_window/recordingmessenger.h"
#include "tests/support/cuttexts.h"
#include "tests/support/desktop.h"
#include "tests/windows_endtoend/sensorcommands.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int kPatience = 60000; // ms: Wine under a loaded machine
constexpr int kRounds = 16;      // at 500 ms: the settling well under way in the plot

// Selects the number of a spin box and types another, as a technician does.
void Type(QAbstractSpinBox* field, const QString& number) {
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, number);
}

} // namespace

class TestChamberScreenWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void watchOfTheLoadShown();

private:
    QTemporaryDir m_dir;
    SensorCommands m_sensors;
    RecordingMessenger* m_messenger = nullptr;
    std::unique_ptr<AssistantWindow> m_window;
};

void TestChamberScreenWindows::initTestCase() {
    if (qEnvironmentVariableIsEmpty("KV_SIM_LOG") || !m_sensors.available())
        QSKIP("needs the simulated sensors behind COM1: run it through run-windows-endtoend.sh");
    QVERIFY(m_dir.isValid());
    // Loaded before any port opens: under Wine a first load among the serial port's threads
    // could stall for good.
    QVERIFY(QImageWriter::supportedImageFormats().contains("png"));
    // So is the history's SQLite driver, as the program loads it before its window.
    HistoryDatabase::loadDriver();
    QVERIFY(QSqlDatabase::isDriverAvailable(u"QSQLITE"_s));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(u"settings"_s));
    QApplication::setOrganizationName(u"kv4627s-test"_s);
    QApplication::setApplicationName(u"kv4627s-assistant"_s);
    qputenv("KV4627S_HISTORY", m_dir.filePath(u"history.sqlite"_s).toLocal8Bit());
    if (qEnvironmentVariableIntValue("KV_DARK") == 1)
        QApplication::setPalette(DarkDesktopPalette());
    // As the program does before it builds its window.
    FollowDesktopPalette();
    auto messenger = std::make_unique<RecordingMessenger>();
    m_messenger = messenger.get();
    m_window = std::make_unique<AssistantWindow>(std::move(messenger));
    m_window->move(0, 0);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kPatience));
    // The desktop's scale reached the window: 192 dpi draws every logical pixel as two.
    const int dpi =
        qEnvironmentVariableIsSet("KV_DPI") ? qEnvironmentVariableIntValue("KV_DPI") : 96;
    QCOMPARE(m_window->devicePixelRatio(), dpi / 96.0);
}

void TestChamberScreenWindows::cleanupTestCase() {
    m_window.reset();
}

void TestChamberScreenWindows::watchOfTheLoadShown() {
    // Find on COM1 only (Wine names the machine's own serial ports too), with the wait the
    // window offers for slow lines: Wine reports a reply tens of milliseconds late.
    Type(m_window->sensorBar()->extraWaitField(), u"2000"_s);
    FindPage* find = m_window->findPage();
    find->refreshPorts();
    for (int i = 0; i < find->portList()->count(); ++i) {
        QListWidgetItem* item = find->portList()->item(i);
        item->setCheckState(item->text() == u"COM1"_s ? Qt::Checked : Qt::Unchecked);
    }
    m_window->steps()->setCurrentWidget(find);
    find->startButton()->click();
    // The three answer the address query at once; the sweep at 9600 then reaches them first.
    QTRY_VERIFY2_WITH_TIMEOUT(find->results()->rowCount() == 3,
                              qPrintable(m_window->hexLog()->toPlainText().right(1200)),
                              2 * kPatience);
    find->cancelButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(find->startButton()->isEnabled(), kPatience);

    ChamberPage* page = m_window->chamberPage();
    m_window->steps()->setCurrentWidget(page);
    page->loadButton()->click();
    QCOMPARE(page->loadTable()->rowCount(), 3);
    const QStringList tags{u"T-01"_s, u"T-02"_s, u"T-03"_s};
    for (int row = 0; row < tags.size(); ++row)
        page->loadTable()->item(row, ChamberLoadTable::Tag)->setText(tags.at(row));
    Type(page->windowField(), u"10"_s);
    Type(page->intervalField(), u"500"_s);
    QCOMPARE(page->intervalField()->value(), 500);
    ChamberReferenceForm* form = page->referenceForm();
    form->nameField()->setText(u"HygroRef 5"_s);
    form->serialField()->setText(u"R-1"_s);
    form->certificateField()->setText(u"CNAS-2026-0815"_s);
    form->dueField()->setDate(QDate::currentDate().addMonths(6));
    form->temperatureReadingField()->setText(u"25.00"_s);
    form->humidityReadingField()->setText(u"50.00"_s);
    page->startButton()->click();
    QVERIFY(page->session()->polling());

    // The chamber moves to its set point; each sensor follows at its own pace.
    QSignalSpy rounds(page->session(), &ChamberWatch::roundDone);
    QVERIFY(m_sensors.send(u"set temp 25"_s));
    QVERIFY(m_sensors.send(u"set hum 50"_s));
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= kRounds, kPatience);
    // The plot shows the sensors picked in the table: T-02 taken out.
    ChamberWatchModel* model = page->watchModel();
    QVERIFY(
        model->setData(model->index(1, ChamberWatchModel::Tag), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(page->plot()->sensors(), (QList<std::uint8_t>{1, 3}));
    const int seen = static_cast<int>(rounds.size());
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() > seen, kPatience);

    // Every row has its readings, spreads and trends, and a state.
    QCOMPARE(model->rowCount(), 3);
    for (int row = 0; row < model->rowCount(); ++row) {
        for (const int column :
             {ChamberWatchModel::Temperature, ChamberWatchModel::TemperatureSpread,
              ChamberWatchModel::TemperatureTrend, ChamberWatchModel::Humidity,
              ChamberWatchModel::HumiditySpread, ChamberWatchModel::HumidityTrend}) {
            const QString text = model->index(row, column).data().toString();
            QVERIFY2(!text.isEmpty() && text != u"--"_s,
                     qPrintable(u"row %1 column %2: “%3”"_s.arg(row).arg(column).arg(text)));
        }
        QVERIFY(!model->index(row, ChamberWatchModel::State).data().toString().isEmpty());
    }
    QVERIFY2(page->roundLabel()->text().contains(u"线路下限"_s),
             qPrintable(page->roundLabel()->text()));

    // The watch in view from its title down, as the technician scrolls to it.
    auto* scroll = page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    scroll->ensureWidgetVisible(page->plot());
    scroll->verticalScrollBar()->setValue(page->watchTable()->parentWidget()->y());
    QTest::qWait(300);
    // Nothing to scroll sideways for: the page and its table fit the window at every scale.
    QVERIFY2(!scroll->horizontalScrollBar()->isVisible(),
             qPrintable(u"the page needs %1 px, the window gives %2"_s
                            .arg(scroll->widget()->minimumSizeHint().width())
                            .arg(scroll->viewport()->width())));
    QVERIFY(!page->watchTable()->horizontalScrollBar()->isVisible());
    QVERIFY(m_window->frameGeometry().width() <= m_window->screen()->availableGeometry().width());
    const QStringList cut = CutTexts(m_window.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    QVERIFY2(m_messenger->warned.isEmpty(), qPrintable(m_messenger->warned.join(u'\n')));

    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (!folder.isEmpty()) {
        m_window->repaint();
        // The window's own area: with no window manager on the X server Wine draws no caption.
        const QRect area = m_window->geometry();
        const QPixmap shot =
            m_window->screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        QDir().mkpath(folder);
        const QString name =
            u"chamber-windows-watch-%1.png"_s.arg(qEnvironmentVariable("KV_RUN", u"x1"_s));
        QVERIFY(shot.save(QDir(folder).filePath(name)));
    }
    page->stopButton()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!page->session()->polling(), kPatience);
}

QTEST_MAIN(TestChamberScreenWindows)
#include "tst_chamberscreenwindows.moc"
