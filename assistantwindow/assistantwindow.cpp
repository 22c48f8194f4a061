#include "assistantwindow/assistantwindow.h"

#include "assistantwindow/assistantsettings.h"
#include "assistantwindow/assistanttitle.h"
#include "assistantwindow/calibratepage.h"
#include "assistantwindow/chamberpage.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/hexlog.h"
#include "assistantwindow/historypage.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/recordpage.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/steadytabs.h"
#include "assistantwindow/watchpage.h"
#include "assistantwindow/watchsession.h"
#include "calibrating/batchcalibration.h"
#include "calibrating/calibrationrun.h"
#include "calibrating/linecensus.h"
#include "sensorlink/porttarget.h"
#include "sensorlink/sensorlink.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

AssistantWindow::AssistantWindow(std::unique_ptr<Messenger> messenger, QWidget* parent)
    : QMainWindow(parent),
      m_messenger(messenger ? std::move(messenger) : std::make_unique<Messenger>()),
      m_link(new SensorLink(this)), m_watch(new WatchSession(m_link, this)),
      m_run(new CalibrationRun(
          m_link, m_watch, [this] { return census(); }, this)),
      m_hexLog(new HexLog), m_sensor(new SensorBar), m_steps(new QTabWidget),
      m_find(new FindPage(m_hexLog)),
      m_watchPage(new WatchPage(m_watch, m_sensor, m_messenger.get())),
      m_calibrate(new CalibratePage(m_watch, m_run, m_messenger.get())),
      m_record(new RecordPage(m_watch, m_messenger.get())),
      m_chamber(new ChamberPage(m_link, m_find, m_messenger.get(),
                                [this] { return m_record->folder(); })),
      m_history(new HistoryPage(m_messenger.get())) {
    setWindowTitle(AssistantTitle());

    m_steps->addTab(m_find, tr("1 查找传感器"));
    m_steps->addTab(m_watchPage, tr("2 观察"));
    m_steps->addTab(m_calibrate, tr("3 校准"));
    m_steps->addTab(m_record, tr("4 记录"));
    m_steps->addTab(m_chamber, tr("5 批量校准"));
    m_steps->addTab(m_history, tr("历史"));
    new SteadyTabs(m_steps);

    auto* sensorBox = new QGroupBox(tr("传感器"));
    auto* sensorLayout = new QVBoxLayout(sensorBox);
    sensorLayout->addWidget(m_sensor);

    auto* logBox = new QGroupBox(tr("收发报文"));
    auto* logLayout = new QVBoxLayout(logBox);
    logLayout->addWidget(m_hexLog);

    auto* top = new QWidget;
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(sensorBox);
    topLayout->addWidget(m_steps, 1);

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(top);
    splitter->addWidget(logBox);
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(splitter);
    setCentralWidget(central);

    connect(m_link, &SensorLink::frameSent, this,
            [this](const QByteArray& bytes) { m_hexLog->addSent(linePort(), bytes); });
    connect(m_link, &SensorLink::frameReceived, this,
            [this](const QByteArray& bytes) { m_hexLog->addReceived(linePort(), bytes); });
    connect(m_find, &FindPage::aboutToScan, this, &AssistantWindow::onAboutToScan);
    connect(m_find, &FindPage::sensorChosen, this, &AssistantWindow::onSensorChosen);
    connect(m_sensor, &SensorBar::changed, this, &AssistantWindow::onSensorChanged);
    connect(m_sensor, &SensorBar::extraWaitChanged, this, [this](std::chrono::milliseconds extra) {
        m_link->setExtraWait(extra);
        m_find->setExtraWait(extra);
    });
    connect(m_calibrate, &CalibratePage::calibrated, m_record, &RecordPage::addCalibration);
    // Find takes the port over: not while a write and its read-back hold the line.
    connect(m_run, &CalibrationRun::began, this,
            [this] { m_find->startButton()->setEnabled(false); });
    // One watch on the line at a time; a sensor that must be alone goes to the single path.
    connect(m_chamber, &ChamberPage::aboutToWatch, this, [this] {
        m_run->cancel();
        if (m_watch->running())
            m_watchPage->stopWatch();
    });
    connect(m_chamber, &ChamberPage::aloneWanted, this,
            [this](const QString& port, int baud, int address) {
                m_sensor->setTarget(port, baud, address);
                m_steps->setCurrentWidget(m_calibrate);
            });
    // Watching one sensor takes the line over from the load (not from a write of it).
    connect(m_watchPage->startButton(), &QPushButton::pressed, m_chamber, &ChamberPage::stopWatch);
    // A chamber-load's writes hold the line as a single run's do; its end after the page's.
    connect(m_chamber->batch(), &BatchCalibration::began, this,
            [this] { m_find->startButton()->setEnabled(false); });
    connect(m_chamber->batch(), &BatchCalibration::ended, this, &AssistantWindow::onRunEnded);
    // After the page and the record have taken the run's end.
    connect(m_run, &CalibrationRun::ended, this, &AssistantWindow::onRunEnded);
    // The history is read afresh whenever it is looked at; the lab's details, kept on the
    // History step, go on the certificates of the next chamber-load.
    connect(m_steps, &QTabWidget::currentChanged, this, [this] {
        if (m_steps->currentWidget() == m_history)
            m_history->refresh();
        else if (m_steps->currentWidget() == m_chamber)
            m_chamber->setLab(LabSettings());
    });

    // A size that shows every step whole, within the screen.
    QSize size = sizeHint().expandedTo(
        QSize(fontMetrics().averageCharWidth() * 120, fontMetrics().height() * 46));
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
}

AssistantWindow::~AssistantWindow() {
    // The link may still tell of a frame while its port closes, and the watch of its end: the
    // window no longer listens.
    m_link->disconnect(this);
    m_watch->disconnect(this);
    // Gone before the link and the watch, so that nothing of the run acts on them as they go.
    delete std::exchange(m_run, nullptr);
    delete std::exchange(m_chamber, nullptr);
    m_watch->stop();
}

QString AssistantWindow::linePort() const {
    return m_chamber && m_chamber->watching() ? m_chamber->port() : m_watch->target().port;
}

LineCensus AssistantWindow::census() const {
    LineCensus census;
    for (const FoundSensor& sensor : m_find->found())
        census.add(ResolvePort(sensor.port).device);
    return census;
}

void AssistantWindow::onAboutToScan() {
    // Find opens the ports itself; the watch must let go of its port first.
    m_run->cancel();
    if (m_watch->running())
        m_watchPage->stopWatch();
    m_chamber->stopWatch();
    m_link->close();
}

void AssistantWindow::onSensorChosen(const QString& port, int baud, int address) {
    m_sensor->setTarget(port, baud, address);
}

void AssistantWindow::onSensorChanged() {
    // A calibration armed for one sensor must never write to another.
    m_run->retarget(m_sensor->target());
    // Readings of one sensor must not be shown or judged as another's.
    if (m_watch->running() && m_run->state() == CalibrationRun::State::Idle)
        m_watchPage->stopWatch();
}

void AssistantWindow::loadSettings() {
    const AssistantSettings s = LoadAssistantSettings(QSettings());
    if (!s.port.isEmpty())
        m_sensor->setTarget(s.port, s.baud, s.address);
    m_sensor->extraWaitField()->setValue(s.extraWaitMs);
    m_watchPage->intervalField()->setValue(s.intervalMs);
    const int span = m_watchPage->spanField()->findData(s.spanMinutes);
    if (span >= 0)
        m_watchPage->spanField()->setCurrentIndex(span);
    m_watchPage->windowField()->setValue(s.windowSeconds);
    m_watchPage->temperatureSpreadField()->setValue(s.temperatureSpread);
    m_watchPage->humiditySpreadField()->setValue(s.humiditySpread);
    m_watchPage->applyCriteria();
    m_calibrate->temperatureToleranceField()->setValue(s.temperatureTolerance);
    m_calibrate->humidityToleranceField()->setValue(s.humidityTolerance);
    m_chamber->applySettings(LoadChamberSettings(QSettings(), s));
    m_chamber->setLab(LabSettings());
    if (!s.folder.isEmpty()) {
        m_record->setFolder(s.folder);
        m_history->setFolder(s.folder);
    }
    if (!s.calibrationFile.isEmpty())
        m_record->setCalibrationFile(s.calibrationFile);
    if (s.step >= 0 && s.step < m_steps->count())
        m_steps->setCurrentIndex(s.step);
}

void AssistantWindow::saveSettings() const {
    AssistantSettings s;
    const SensorTarget target = m_sensor->target();
    s.port = target.port;
    s.baud = target.baud;
    s.address = target.address;
    s.extraWaitMs = m_sensor->extraWaitField()->value();
    s.intervalMs = m_watchPage->intervalField()->value();
    s.spanMinutes = m_watchPage->spanField()->currentData().toInt();
    s.windowSeconds = m_watchPage->windowField()->value();
    s.temperatureSpread = m_watchPage->temperatureSpreadField()->value();
    s.humiditySpread = m_watchPage->humiditySpreadField()->value();
    s.temperatureTolerance = m_calibrate->temperatureToleranceField()->value();
    s.humidityTolerance = m_calibrate->humidityToleranceField()->value();
    s.folder = m_record->folder();
    s.calibrationFile = m_record->calibrationFile();
    s.step = m_steps->currentIndex();
    QSettings settings;
    SaveAssistantSettings(settings, s);
    SaveChamberSettings(settings, m_chamber->settings());
}

void AssistantWindow::closeEvent(QCloseEvent* event) {
    if (m_chamber->writing()) {
        // As below: the load's write on the line is seen through and recorded first.
        event->ignore();
        if (!m_closeWhenRunEnds) {
            m_closeWhenRunEnds = true;
            m_chamber->cancel();
        }
        return;
    }
    m_chamber->cancel();
    if (m_run->state() == CalibrationRun::State::Writing) {
        // A write may be on the line: its outcome goes into the record before the window goes.
        event->ignore();
        if (!m_closeWhenRunEnds) {
            m_closeWhenRunEnds = true;
            m_calibrate->setClosing();
            m_run->cancel();
        }
        return;
    }
    // Armed or settling: ends now, and a settling run's record is written first.
    m_run->cancel();
    saveSettings();
    QMainWindow::closeEvent(event);
}

void AssistantWindow::onRunEnded() {
    m_find->startButton()->setEnabled(!m_find->running());
    if (!m_closeWhenRunEnds)
        return;
    m_closeWhenRunEnds = false;
    // A record the file would not take keeps the window open: its message says what to do.
    if (!m_record->calibrationUnwritten())
        QTimer::singleShot(0, this, &QWidget::close);
}
