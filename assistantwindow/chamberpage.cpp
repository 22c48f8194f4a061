/*
 * Runs the page on which the sensors of one serial line are watched and calibrated together.
 * loadFromFind settles a port and rate into m_port and m_baud, startWatch opens the link on them
 * and starts the polling, and calibrateAll turns the form into a BatchRequest that the batch
 * begins at once or holds armed until the readings settle. From there signals drive the work:
 * rounds of the watch refresh the table, the plot and the countdown, while events of the batch
 * fill the step log, the results, the history and the record files. showState derives which
 * controls are enabled from the polling and the batch's state, so it has to run after either
 * changes. The batch is let go before the watch it depends on is stopped.
 */
#include "assistantwindow/chamberpage.h"

#include "assistantwindow/assistantsettings.h"
#include "assistantwindow/chamberloadtable.h"
#include "assistantwindow/chamberplot.h"
#include "assistantwindow/chamberrecords.h"
#include "assistantwindow/chamberreferenceform.h"
#include "assistantwindow/chamberresults.h"
#include "assistantwindow/chambertext.h"
#include "assistantwindow/chamberwatchmodel.h"
#include "assistantwindow/countdowntext.h"
#include "assistantwindow/fieldcaption.h"
#include "assistantwindow/findpage.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/problemtext.h"
#include "calibrating/batchcalibration.h"
#include "calibrating/chamberwatchsession.h"
#include "records/historydatabase.h"
#include "records/recordtexts.h"
#include "sensorlink/porttarget.h"
#include "sensorlink/sensorlink.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTime>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The range and the decimals come before the value, because a spin box clamps and rounds whatever
// it is given. The lower bound of 0.01 keeps a tolerance of zero from being entered.
QDoubleSpinBox* Tolerance(double high, double value, const QString& suffix) {
    auto* field = new QDoubleSpinBox;
    field->setRange(0.01, high);
    field->setDecimals(2);
    field->setSingleStep(0.05);
    field->setValue(value);
    field->setSuffix(suffix);
    return field;
}

// Rounds to whole milliseconds for display: 12600 µs is divided to 12.6 and shown as "13".
QString Milliseconds(std::chrono::microseconds us) {
    return QString::number(double(us.count()) / 1000.0, 'f', 0);
}

} // namespace

// Members are initialised in the order the header declares them, whatever the order written here.
// m_watch has to stay declared before m_batch, m_model and m_plot, which receive its pointer. The
// widgets made without a parent get one when a layout, a tab or the scroll area takes them.
ChamberPage::ChamberPage(SensorLink* link, const FindPage* find, Messenger* messenger,
                         std::function<QString()> recordFolder, QWidget* parent)
    : QWidget(parent), m_link(link), m_find(find), m_messenger(messenger),
      m_recordFolder(std::move(recordFolder)),
      m_records(std::make_unique<ChamberRecords>(DefaultHistoryPath())),
      m_watch(new ChamberWatchSession(link, this)),
      m_batch(new BatchCalibration(link, m_watch, this)), m_load(new ChamberLoadTable),
      m_loadButton(new QPushButton(tr("载入查找结果"))), m_line(new QLabel),
      m_interval(new QSpinBox), m_window(new QSpinBox),
      m_temperatureSpread(Tolerance(10.0, 0.1, u" °C"_s)),
      m_humiditySpread(Tolerance(20.0, 0.5, u" %RH"_s)),
      m_start(new QPushButton(tr("开始全部观察"))), m_stop(new QPushButton(tr("停止观察"))),
      m_model(new ChamberWatchModel(m_watch, this)), m_table(new QTableView),
      m_plot(new ChamberPlot(m_watch)), m_round(new QLabel), m_reference(new ChamberReferenceForm),
      m_temperatureTolerance(Tolerance(10.0, 0.1, u" °C"_s)),
      m_humidityTolerance(Tolerance(20.0, 0.5, u" %RH"_s)),
      m_whenStable(new QPushButton(tr("稳定后全部校准"))),
      m_now(new QPushButton(tr("立即全部校准"))), m_cancel(new QPushButton(tr("取消校准"))),
      m_state(new QLabel), m_steps(new QPlainTextEdit), m_results(new ChamberResults),
      m_alone(new QListWidget), m_aloneButton(new QPushButton(tr("单独校准所选传感器"))),
      m_files(new QLabel), m_outcome(new QTabWidget) {
    // These defaults are set before the fields are connected further down, so they reach the watch
    // through startWatch and not through valueChanged.
    m_interval->setRange(100, 60000);
    m_interval->setSingleStep(100);
    m_interval->setValue(1000);
    m_interval->setSuffix(u" ms"_s);
    m_window->setRange(5, 3600);
    m_window->setValue(300);
    m_window->setSuffix(tr(" 秒"));
    m_line->setWordWrap(true);
    // Plain text, because a label otherwise guesses the format, and port names, tags or system
    // messages that look like markup would be rendered as such.
    m_line->setTextFormat(Qt::PlainText);
    m_round->setTextFormat(Qt::PlainText);
    m_state->setWordWrap(true);
    m_state->setTextFormat(Qt::PlainText);
    m_files->setWordWrap(true);
    m_files->setTextFormat(Qt::PlainText);
    m_files->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_steps->setReadOnly(true);
    m_steps->setAccessibleName(tr("批量校准步骤"));
    // Bounds the log over a long session: past 2000 lines the oldest are dropped as new ones
    // arrive.
    m_steps->setMaximumBlockCount(2000);
    m_alone->setAccessibleName(tr("须单独校准的传感器"));
    m_table->setModel(m_model);
    m_table->setAccessibleName(tr("全部传感器的观察"));
    m_table->verticalHeader()->hide();
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setStretchLastSection(true);
    // Heights are counted in lines of the current font, so a larger font raises the minimum and
    // the page scrolls sooner.
    m_table->setMinimumHeight(fontMetrics().height() * 6);
    m_steps->setMinimumHeight(fontMetrics().height() * 8);
    m_results->setMinimumHeight(fontMetrics().height() * 8);

    // 1 装载
    auto* load = new QGroupBox(tr("装载：勾选要校准的传感器并填写标签"));
    auto* loadLayout = new QVBoxLayout(load);
    auto* loadTop = new QHBoxLayout;
    loadTop->addWidget(m_line, 1);
    loadTop->addWidget(m_loadButton);
    loadLayout->addLayout(loadTop);
    loadLayout->addWidget(m_load);

    // 2 全部观察
    auto* watch = new QGroupBox(tr("全部观察（稳定判据同第 2 步：窗口内极差不超过容差，趋势不超过"
                                   "容差的一半）"));
    auto* watchLayout = new QVBoxLayout(watch);
    auto* controls = new QHBoxLayout;
    controls->addWidget(FieldCaption(tr("间隔"), m_interval));
    controls->addWidget(m_interval);
    controls->addWidget(FieldCaption(tr("窗口"), m_window));
    controls->addWidget(m_window);
    controls->addWidget(FieldCaption(tr("温度容差"), m_temperatureSpread));
    controls->addWidget(m_temperatureSpread);
    controls->addWidget(FieldCaption(tr("湿度容差"), m_humiditySpread));
    controls->addWidget(m_humiditySpread);
    controls->addWidget(m_start);
    controls->addWidget(m_stop);
    controls->addStretch(1);
    watchLayout->addLayout(controls);
    watchLayout->addWidget(m_round);
    watchLayout->addWidget(m_table);
    watchLayout->addWidget(m_plot, 1);

    // 4 全部校准
    auto* calibrate = new QGroupBox(tr("全部校准"));
    auto* calibrateLayout = new QVBoxLayout(calibrate);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FieldCaption(tr("验收温度容差 ±"), m_temperatureTolerance));
    buttons->addWidget(m_temperatureTolerance);
    buttons->addWidget(FieldCaption(tr("验收湿度容差 ±"), m_humidityTolerance));
    buttons->addWidget(m_humidityTolerance);
    buttons->addStretch(1);
    calibrateLayout->addLayout(buttons);
    // The pointer is reused for a second row; the first row already belongs to calibrateLayout.
    buttons = new QHBoxLayout;
    buttons->addWidget(m_whenStable);
    buttons->addWidget(m_now);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    calibrateLayout->addLayout(buttons);
    calibrateLayout->addWidget(m_state);
    auto* outcome = m_outcome;
    // The order of the tabs matters: onEnded brings the results forward by index 1, so this one
    // has to stay first.
    outcome->addTab(m_steps, tr("步骤"));
    auto* resultsPane = new QWidget;
    auto* resultsLayout = new QGridLayout(resultsPane);
    // Spans three rows, to stand beside the caption, the list and the button of the sensors that
    // must be calibrated alone.
    resultsLayout->addWidget(m_results, 0, 0, 3, 1);
    resultsLayout->addWidget(new QLabel(tr("须单独接在线上校准的传感器\n（在第 3 步逐个校准）")), 0,
                             1);
    resultsLayout->addWidget(m_alone, 1, 1);
    resultsLayout->addWidget(m_aloneButton, 2, 1);
    resultsLayout->setColumnStretch(0, 4);
    resultsLayout->setColumnStretch(1, 1);
    outcome->addTab(resultsPane, tr("结果"));
    calibrateLayout->addWidget(outcome, 1);
    calibrateLayout->addWidget(m_files);

    // In the order the technician works: the load beside its reference, the watch on all, the
    // calibration and its results.
    auto* top = new QHBoxLayout;
    top->addWidget(load, 2);
    top->addWidget(m_reference, 3);
    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->addLayout(top);
    bodyLayout->addWidget(watch, 3);
    bodyLayout->addWidget(calibrate, 2);
    // A small screen or a large font scrolls the page instead of squeezing its tables.
    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    // Lets the body grow with the window; scroll bars appear once the minimum heights set above no
    // longer fit.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    m_reference->setRemembered({});
    // Reads nearly every control as well as the watch and the batch, so it can run only once they
    // exist.
    showState();

    connect(m_loadButton, &QPushButton::clicked, this, &ChamberPage::loadFromFind);
    connect(m_start, &QPushButton::clicked, this, &ChamberPage::startWatch);
    connect(m_stop, &QPushButton::clicked, this, &ChamberPage::stopWatch);
    connect(m_whenStable, &QPushButton::clicked, this, [this] { calibrateAll(true); });
    connect(m_now, &QPushButton::clicked, this, [this] { calibrateAll(false); });
    connect(m_cancel, &QPushButton::clicked, this, &ChamberPage::cancel);
    connect(m_aloneButton, &QPushButton::clicked, this, &ChamberPage::onAloneChosen);
    connect(m_alone, &QListWidget::itemDoubleClicked, this, &ChamberPage::onAloneChosen);
    // The rows picked in the table decide which sensors the plot draws.
    connect(m_model, &ChamberWatchModel::pickedChanged, this,
            [this] { m_plot->setSensors(m_model->picked()); });
    connect(m_watch, &ChamberWatch::roundDone, this, &ChamberPage::onRound);
    connect(m_watch, &ChamberWatch::lost, this, &ChamberPage::onLost);
    // A changed criterion goes to the watch at once, even in the middle of a run. The window is
    // entered in seconds and passed in milliseconds: 300 becomes 300000.
    for (QDoubleSpinBox* field : {m_temperatureSpread, m_humiditySpread})
        connect(field, &QDoubleSpinBox::valueChanged, this, [this] {
            m_watch->setCriteria({m_window->value() * 1000LL, m_temperatureSpread->value(),
                                  m_humiditySpread->value()});
        });
    // The same hand-over for the window, apart from the loop above because it is an integer field
    // with a different signal type.
    connect(m_window, &QSpinBox::valueChanged, this, [this] {
        m_watch->setCriteria(
            {m_window->value() * 1000LL, m_temperatureSpread->value(), m_humiditySpread->value()});
    });

    connect(m_batch, &BatchCalibration::armed, this, [this] {
        say(tr("已就绪：全部传感器稳定后开始校准。"));
        showState();
    });
    connect(m_batch, &BatchCalibration::disarmed, this, [this] {
        say(tr("已取消等待。"));
        showState();
    });
    // A refusal that comes as a signal, in addition to the one calibrateAll gets as a return
    // value: an armed run may be turned down long after that call has returned. The reason goes to
    // the log and to the state label, so it stays visible whichever tab is open.
    connect(m_batch, &BatchCalibration::refused, this, [this](const BatchRefusal& refusal) {
        const QString text = refusalText(refusal);
        say(tr("未开始：%1").arg(text));
        m_state->setText(tr("未开始：%1").arg(text));
        showState();
    });
    connect(m_batch, &BatchCalibration::began, this, [this](const BatchRecord& record) {
        say(tr("批次 %1：已从同一轮读数取得全部传感器的校准前读数，开始逐个写入修正值。")
                .arg(record.batchNumber));
        showState();
    });
    // The correction arrives as a whole number of hundredths and is turned into text only here.
    // The bus address is logged beside the tag, so the line shows where the write went even when
    // tags are alike.
    connect(m_batch, &BatchCalibration::writing, this,
            [this](std::uint8_t address, Quantity quantity, int hundredths) {
                say(tr("%1：写入%2修正值 %3（发往地址 %4）")
                        .arg(tagOf(address), RecordTexts::quantity(quantity),
                             HundredthsText(hundredths))
                        .arg(address));
            });
    connect(m_batch, &BatchCalibration::waitingForWrite, this,
            [this](std::uint8_t address, Quantity quantity) {
                say(tr("%1：%2修正值的写入已在线上，等它读回后再结束。")
                        .arg(tagOf(address), RecordTexts::quantity(quantity)));
            });
    // Logs the fate of one write, with the detail in brackets when there is one. A sensor with
    // both quantities corrected can therefore give two lines.
    connect(
        m_batch, &BatchCalibration::written, this,
        [this](std::uint8_t address, const OffsetWriteResult& result) {
            QString text = RecordTexts::fate(result.fate);
            if (!result.detail().isEmpty())
                text += u"（%1）"_s.arg(result.detail());
            say(tr("%1：%2 %3").arg(tagOf(address), RecordTexts::quantity(result.quantity), text));
        });
    connect(m_batch, &BatchCalibration::setAside, this,
            [this](std::uint8_t address, BatchSensorState state, const QString& detail) {
                say(tr("%1：%2%3")
                        .arg(tagOf(address), ChamberText::sensorState(state),
                             detail.isEmpty() ? QString() : u"（%1）"_s.arg(detail)));
            });
    connect(m_batch, &BatchCalibration::settling, this, [this] {
        say(tr("修正值已全部写入：等待全部传感器重新稳定，然后一起判定。"));
        showState();
    });
    connect(m_batch, &BatchCalibration::recordChanged, this, &ChamberPage::onRecordChanged);
    connect(m_batch, &BatchCalibration::ended, this, &ChamberPage::onEnded);
}

// m_watch is a child object and is destroyed by the base class after this body, so it is still
// valid for the stop below.
ChamberPage::~ChamberPage() {
    // Gone before the watch, so that nothing of the run acts on it as it goes.
    delete m_batch;
    m_watch->stop();
}

// Also true for a batch that is armed, writing or settling while the polling has stopped.
// loadFromFind relies on this to leave the port, the addresses and the tags alone under a run.
bool ChamberPage::watching() const {
    return m_watch->polling() || m_batch->state() != BatchCalibration::State::Idle;
}

// Narrower than watching(): true just in the batch's Writing state. stopWatch and onAloneChosen
// refuse to act during it, since a correction may be on its way to a sensor.
bool ChamberPage::writing() const {
    return m_batch->state() == BatchCalibration::State::Writing;
}

// Values outside a field's range are clamped, so a stored interval of 50 ms becomes 100 and
// settings() then returns 100. Changing the window or a spread also fires the connections made in
// the constructor and passes the criteria on to the watch.
void ChamberPage::applySettings(const ChamberSettings& s) {
    m_interval->setValue(s.intervalMs);
    m_window->setValue(s.windowSeconds);
    m_temperatureSpread->setValue(s.temperatureSpread);
    m_humiditySpread->setValue(s.humiditySpread);
    m_temperatureTolerance->setValue(s.temperatureTolerance);
    m_humidityTolerance->setValue(s.humidityTolerance);
    m_reference->uniformityTemperatureField()->setValue(s.uniformityTemperature);
    m_reference->uniformityHumidityField()->setValue(s.uniformityHumidity);
    m_reference->setRule(s.rule);
    m_reference->chooseRoomSensor(s.roomSensor);
}

// The counterpart of applySettings: a setting added to one has to be added to the other, or it is
// lost between sessions.
ChamberSettings ChamberPage::settings() const {
    ChamberSettings s;
    s.intervalMs = m_interval->value();
    s.windowSeconds = m_window->value();
    s.temperatureSpread = m_temperatureSpread->value();
    s.humiditySpread = m_humiditySpread->value();
    s.temperatureTolerance = m_temperatureTolerance->value();
    s.humidityTolerance = m_humidityTolerance->value();
    s.uniformityTemperature = m_reference->uniformityTemperature();
    s.uniformityHumidity = m_reference->uniformityHumidity();
    s.rule = m_reference->rule();
    s.roomSensor = m_reference->chosenRoomSensor();
    return s;
}

// A name for the log that is not empty: the tag from the load table, or the address when the
// sensor has none.
QString ChamberPage::tagOf(std::uint8_t address) const {
    const QString tag = m_load->tags().value(address);
    return tag.isEmpty() ? tr("地址 %1").arg(address) : tag;
}

void ChamberPage::say(const QString& line) {
    m_steps->appendPlainText(QTime::currentTime().toString(u"HH:mm:ss"_s) + u"  "_s + line);
}

// Groups the found sensors by port and rate, keeps the largest group and fills the load table with
// it. Ends with showState, because the start button depends on the table having rows.
void ChamberPage::loadFromFind() {
    if (watching()) {
        m_line->setText(tr("正在观察这批传感器：先停止观察再重新装载。"));
        return;
    }
    // One line, one rate: the port and rate where Find saw the most sensors.
    QMap<std::pair<QString, int>, QList<int>> lines;
    // Sensors marked byException are neither counted nor loaded. If Find saw no others, the page
    // behaves as if nothing had been found.
    for (const FoundSensor& sensor : m_find->found()) {
        if (!sensor.byException)
            lines[{sensor.port, sensor.baud}] << sensor.address;
    }
    std::pair<QString, int> best;
    qsizetype most = 0;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        // Strictly greater, so on a tie the first key in the map's order wins: by port name, then
        // by the lower rate. With four sensors at 9600 and four at 19200 on the same port, 9600 is
        // chosen.
        if (it.value().size() > most) {
            most = it.value().size();
            best = it.key();
        }
    }
    if (most == 0) {
        // An empty port marks that nothing is loaded; startWatch tests for it and port() reports
        // it.
        m_port.clear();
        m_baud = 0;
        m_load->setSensors({});
        m_line->setText(tr("还没有找到传感器：请先在第 1 步查找传感器。"));
        showState();
        return;
    }
    m_port = best.first;
    m_baud = best.second;
    QList<int> addresses = lines.value(best);
    // Rows are shown by rising address, whatever order Find met the sensors in.
    std::sort(addresses.begin(), addresses.end());
    QList<std::pair<int, QString>> rows;
    for (const int address : std::as_const(addresses))
        rows.append({address, m_records->tag(m_port, address)});
    m_load->setSensors(rows);
    QString text = tr("线路 %1，%2 波特：%3 个传感器").arg(m_port).arg(m_baud).arg(most);
    if (lines.size() > 1)
        text += tr("（查找还在别的线路或波特率上见到传感器：一批只能在一条线路、一种波特率上）");
    m_line->setText(text);
    // Asked after the tag lookups above, so a problem they ran into is shown too. It costs the
    // remembered tags but does not stop the load.
    if (!m_records->problem().isEmpty())
        m_state->setText(m_records->problem() + tr("。标签不会被记住，校准照常进行。"));
    m_reference->setRemembered(m_records->references());
    showState();
}

// Checks the load, gets the link onto the right device and rate, hands tags and criteria to the
// watch, then starts it. A failure is shown in a warning and returns false; what was done before
// it, such as opening the port, is not undone.
bool ChamberPage::startWatch() {
    const QList<std::uint8_t> addresses = m_load->ticked();
    if (m_port.isEmpty() || addresses.isEmpty()) {
        m_messenger->warn(this, tr("请先载入查找结果，并至少勾选一个传感器。"));
        return false;
    }
    // Emitted after the cheap check and before the link is touched, so that another user of the
    // line can let go first. A later failure in this method does not take it back.
    emit aboutToWatch();
    // m_port is the name the technician knows; the link is opened and compared by the device it
    // resolves to. It is resolved at each start, since an adapter may have been unplugged since
    // the load.
    const PortTarget target = ResolvePort(m_port);
    if (target.device.isEmpty()) {
        m_messenger->warn(this,
                          tr("串口 %1 不存在：请检查适配器是否接好，或选择其他串口。").arg(m_port));
        return false;
    }
    // Reopened only when closed or on another device. A link already on the right device stays
    // open and at most changes its rate.
    if (!m_link->isOpen() || m_link->device() != target.device) {
        m_link->close();
        if (!m_link->open(target.device, m_baud)) {
            m_messenger->warn(
                this, ProblemText::forPort(m_port, m_link->problem(), m_link->systemDetail()));
            return false;
        }
    } else if (m_link->baudRate() != m_baud && !m_link->setBaudRate(m_baud)) {
        m_messenger->warn(
            this, ProblemText::forPort(m_port, LinkProblem::RateRefused, QString::number(m_baud)));
        return false;
    }
    // Tags typed since the load are taken now: into the watch for this run, and into the records
    // under port and address, where the next loadFromFind looks them up.
    const QHash<std::uint8_t, QString> tags = m_load->tags();
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        m_watch->setTag(it.key(), it.value());
        m_records->rememberTag(m_port, it.key(), it.value());
    }
    // Needed even though the fields pass on their changes: defaults that were never touched have
    // not fired a signal, and the watch would start without them.
    m_watch->setCriteria(
        {m_window->value() * 1000LL, m_temperatureSpread->value(), m_humiditySpread->value()});
    if (!m_watch->start(m_baud, addresses, std::chrono::milliseconds(m_interval->value()))) {
        m_messenger->warn(this, tr("无法开始观察：地址须在 1 到 247 之间、互不相同，最多 %1 个。")
                                    .arg(ChamberWatchSession::kMaxSensors));
        return false;
    }
    // The plot's gap follows the polling interval: three intervals, so 3000 at the default of 1000
    // ms.
    m_plot->setGap(3LL * m_interval->value());
    m_model->refresh();
    fitTable();
    // Only sensors in this watch can supply the room conditions, because request() takes them from
    // the watch's last reading.
    QList<std::pair<QString, int>> roomSensors;
    for (const std::uint8_t address : addresses)
        roomSensors.append({tags.value(address), address});
    m_reference->setRoomSensors(roomSensors);
    say(tr("开始观察 %1 个传感器（%2，%3 波特）。").arg(addresses.size()).arg(m_port).arg(m_baud));
    showState();
    return true;
}

// Does nothing during a write. Otherwise the batch is cancelled first, so that no run is left
// waiting for rounds that will not come.
void ChamberPage::stopWatch() {
    if (writing())
        return;
    m_batch->cancel();
    m_watch->stop();
    showState();
}

void ChamberPage::fitTable() {
    // As tall as its rows, up to sixteen, so that the plot below gets the rest.
    const int rows = std::clamp(m_model->rowCount(), 3, 16);
    // Header, rows, the horizontal scroll bar and the frame at top and bottom. Leaving out the bar
    // or the frame would cut into the last row.
    m_table->setMaximumHeight(m_table->horizontalHeader()->sizeHint().height() +
                              rows * m_table->verticalHeader()->defaultSectionSize() +
                              m_table->horizontalScrollBar()->sizeHint().height() +
                              2 * m_table->frameWidth());
}

// Runs after each polling round: repaints the table and the plot, shows the round's timing, and
// renews the countdown while a run is armed.
void ChamberPage::onRound() {
    m_model->refresh();
    m_plot->update();
    // Without figures for a round the label keeps its last text.
    if (const std::optional<RoundFigures> round = m_watch->lastRound()) {
        QString text = tr("一轮 %1 ms（线路下限 %2 ms），%3 / %4 个应答")
                           .arg(Milliseconds(round->duration), Milliseconds(round->floor))
                           .arg(round->answered)
                           .arg(round->polls);
        if (round->late)
            text += tr("；一轮超过了间隔");
        m_round->setText(text);
    }
    // Puts just the two reference readings into a fresh request and asks the batch how long
    // stability is still away. The validity flag is not looked at here; request() checked the
    // readings when the run was armed.
    if (m_batch->state() == BatchCalibration::State::Armed) {
        qint64 left = 0;
        BatchRequest request;
        bool valid = true;
        request.temperatureReference = m_reference->temperatureReading(&valid);
        request.humidityReference = m_reference->humidityReading(&valid);
        if (!m_batch->allStable(request, &left))
            m_state->setText(tr("等待全部传感器稳定：至少还需 %1。").arg(CountdownText(left)));
    }
    showState();
}

// The watch has ended by itself. The message goes to the log as well as the warning, so the time
// of the loss stays on record after the dialog is closed.
void ChamberPage::onLost(const QString& message) {
    say(tr("观察已停止：%1。").arg(message));
    m_messenger->warn(this,
                      tr("%1。\n已记录的都已保存。请接好适配器后重新开始观察。").arg(message));
    showState();
}

// Gathers the form into a request, stopping at the first problem: nothing is returned then and
// *problem holds the text to show, so the pointer must not be null. The batch number is left for
// calibrateAll to fill in.
std::optional<BatchRequest> ChamberPage::request(QString* problem) {
    BatchRequest r;
    bool temperatureValid = true;
    bool humidityValid = true;
    r.temperatureReference = m_reference->temperatureReading(&temperatureValid);
    r.humidityReference = m_reference->humidityReading(&humidityValid);
    // Quotes the text that could not be read. If both are bad, the temperature is named first and
    // the humidity shows up on the next try.
    if (!temperatureValid || !humidityValid) {
        *problem = tr("参考读数“%1”不是数字。")
                       .arg(temperatureValid ? m_reference->humidityReadingField()->text()
                                             : m_reference->temperatureReadingField()->text());
        return std::nullopt;
    }
    r.reference = m_reference->reference();
    // One reference is enough; a run may cover temperature alone or humidity alone.
    if (!r.temperatureReference && !r.humidityReference) {
        *problem = refusalText(BatchRefusal{BatchRefusal::Why::NoReference});
        return std::nullopt;
    }
    // Said before anything is armed: an armed run would refuse it only once all are stable.
    if (const std::optional<ReferenceRefusal> refused =
            CheckReference(r.reference, r.today, r.temperatureReference.has_value(),
                           r.humidityReference.has_value())) {
        *problem = ChamberText::reference(*refused);
        return std::nullopt;
    }
    r.temperatureTolerance = m_temperatureTolerance->value();
    r.humidityTolerance = m_humidityTolerance->value();
    r.chamberUniformityTemperature = m_reference->uniformityTemperature();
    r.chamberUniformityHumidity = m_reference->uniformityHumidity();
    r.rule = m_reference->rule();
    r.tags = m_load->tags();
    r.port = m_port;
    r.baud = m_baud;
    r.lab = m_lab;
    // Address 0 means that no sensor was chosen, and the room conditions typed into the form are
    // used instead.
    if (const int address = m_reference->roomSensor()) {
        const std::optional<SensorReading> reading =
            m_watch->lastReading(static_cast<std::uint8_t>(address));
        if (!reading) {
            *problem = tr("室内条件取自的传感器（地址 %1）还没有读数。").arg(address);
            return std::nullopt;
        }
        // Readings are whole hundredths, so 2345 becomes 23.45. Dividing by 100.0 and not by 100
        // keeps the decimals.
        r.room.temperature = reading->temperature / 100.0;
        r.room.humidity = reading->humidity / 100.0;
        r.room.source = tagOf(static_cast<std::uint8_t>(address));
    } else {
        r.room = m_reference->enteredRoom();
    }
    return r;
}

// Both buttons come here: whenStable arms the batch, otherwise it begins at once. False means that
// no run was started and the reason is in the state label and the log.
bool ChamberPage::calibrateAll(bool whenStable) {
    QString problem;
    std::optional<BatchRequest> r;
    // Without polling there are no readings to calibrate from, so this is settled before the form
    // is looked at.
    if (!m_watch->polling())
        problem = refusalText(BatchRefusal{BatchRefusal::Why::NoSensors});
    else
        r = request(&problem);
    if (!r) {
        m_state->setText(tr("未开始：%1").arg(problem));
        say(tr("未开始：%1").arg(problem));
        return false;
    }
    // Reached only with a complete request, so an incomplete form neither asks for a batch number
    // nor changes the remembered references.
    m_batchNumber = m_records->nextBatchNumber();
    r->batchNumber = m_batchNumber;
    m_records->rememberReference(r->reference);
    // Reset for the new run, so a failing history is reported once per run and not once per
    // session.
    m_historySaid = false;
    // Cleared before the batch is called, so that what its signals put there belongs to this run.
    m_files->clear();
    m_alone->clear();
    const std::optional<BatchRefusal> refusal = whenStable ? m_batch->arm(*r) : m_batch->begin(*r);
    if (refusal) {
        const QString text = refusalText(*refusal);
        m_state->setText(tr("未开始：%1").arg(text));
        say(tr("未开始：%1").arg(text));
        // Needed although nothing started: the list of sensors to calibrate alone was just
        // emptied, and its button has to be disabled with it.
        showState();
        return false;
    }
    // The state is asked for and not assumed from whenStable: if arm() leaves the batch in a state
    // other than Armed, the text for a running batch is shown.
    m_state->setText(whenStable && m_batch->state() == BatchCalibration::State::Armed
                         ? tr("等待全部传感器稳定后开始校准。")
                         : tr("批次 %1 正在校准。").arg(m_batchNumber));
    showState();
    return true;
}

// The batch may still be finishing when this returns; showState then disables the cancel button
// through cancelRequested(), so the request is not made twice.
void ChamberPage::cancel() {
    m_batch->cancel();
    showState();
}

// Passes the bare tag, empty when the sensor has none, and leaves the wording to ChamberText;
// tagOf would put the address in its place.
QString ChamberPage::refusalText(const BatchRefusal& refusal) const {
    return ChamberText::refusal(refusal, m_load->tags().value(refusal.address));
}

// Runs at each change of the record, so the history holds the run as far as it got, even if the
// program ends in the middle.
void ChamberPage::onRecordChanged(const BatchRecord& record) {
    m_results->showRecord(record);
    // The save comes first in the condition, so it is tried again at each change even after a
    // failure has been reported; only the message is held back.
    if (m_records->save(record) || m_historySaid)
        return;
    // Said once; the run goes on and the certificates are still written at the end.
    m_historySaid = true;
    const QString text = m_records->problem() + tr("。校准照常进行，证书仍会写入记录文件夹。");
    say(text);
    m_state->setText(text);
}

// The run's last recordChanged, just before, has shown and saved this record.
void ChamberPage::onEnded(const BatchRecord& record) {
    // Words the outcome, lists the sensors left for single calibration, writes the files, and then
    // brings the results to the front.
    QString verdict;
    switch (record.outcome) {
    case RunOutcome::Judged: {
        int passed = 0;
        int judged = 0;
        // Only sensors that reached Calibrated count. With three in the batch and one set aside,
        // the verdict can read 1 / 2 but not 1 / 3.
        for (const BatchSensor& s : record.sensors) {
            if (s.state != BatchSensorState::Calibrated)
                continue;
            ++judged;
            bool pass = true;
            for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
                // A quantity that is absent or has no verdict does not count against the sensor: a
                // temperature pass with no humidity verdict is a pass, while a humidity verdict
                // other than Pass makes it fail.
                if (s.quantity(q) && s.quantity(q)->calibrated.verdict)
                    pass = pass && *s.quantity(q)->calibrated.verdict == Verdict::Pass;
            }
            passed += pass ? 1 : 0;
        }
        verdict = tr("批次 %1 已判定：%2 / %3 个传感器合格。")
                      .arg(record.batchNumber)
                      .arg(passed)
                      .arg(judged);
        break;
    }
    case RunOutcome::Partial:
        verdict = tr("批次 %1 提前结束，部分修正值已写入。").arg(record.batchNumber);
        break;
    case RunOutcome::Cancelled:
        verdict = tr("批次 %1 已取消。").arg(record.batchNumber);
        break;
    case RunOutcome::Failed:
        verdict = tr("批次 %1 未能写入修正值。").arg(record.batchNumber);
        break;
    }
    say(verdict);
    // Done for each outcome, so a sensor set aside in a cancelled or partial run is still offered.
    for (const BatchSensor& s : record.sensors) {
        if (s.state != BatchSensorState::MustBeAlone)
            continue;
        auto* item =
            new QListWidgetItem(s.tag.isEmpty() ? tr("地址 %1").arg(s.address)
                                                : tr("%1（地址 %2）").arg(s.tag).arg(s.address));
        // The address travels with the item as data, since the visible text depends on the tag and
        // the language.
        item->setData(Qt::UserRole, s.address);
        m_alone->addItem(item);
    }
    // onAloneChosen acts on the current item, so the first one is selected to make the button work
    // without a click in the list.
    if (m_alone->count() > 0)
        m_alone->setCurrentRow(0);

    QStringList failures;
    // Calling an empty std::function would throw, so a page built without one passes an empty
    // folder name.
    const QString folder = m_recordFolder ? m_recordFolder() : QString();
    const QStringList written = ChamberRecords::writeFiles(folder, record, &failures);
    QString files;
    // Both parts may appear: some files can be written while others fail. The folder shown is
    // taken from the first file written.
    if (!written.isEmpty())
        files = tr("证书和汇总已写入 %1（%2 个文件）。")
                    .arg(QDir::toNativeSeparators(QFileInfo(written.first()).absolutePath()))
                    .arg(written.size());
    if (!failures.isEmpty()) {
        files += tr("无法写入：%1").arg(failures.join(u"；"_s));
        m_messenger->warn(this,
                          tr("批量校准的记录文件有的无法写入：\n%1").arg(failures.join(u'\n')));
    }
    m_files->setText(files);
    say(files);
    m_outcome->setCurrentIndex(1);
    // Replaces a history problem that onRecordChanged may have left in the label; the step log
    // still has it.
    m_state->setText(verdict);
    // After the list is filled, because the button beside it depends on the count.
    showState();
}

// Serves the button and a double-click in the list. The double-click also works while the button
// is disabled, hence the check for a write and the cancel of a run that is still armed or
// settling.
void ChamberPage::onAloneChosen() {
    const QListWidgetItem* item = m_alone->currentItem();
    if (!item || writing())
        return;
    // The single-sensor path needs the line to itself.
    m_batch->cancel();
    m_watch->stop();
    showState();
    // Sent last, when the batch has been cancelled and the polling stopped, so the receiver can
    // start on the line straight away.
    emit aloneWanted(m_port, m_baud, item->data(Qt::UserRole).toInt());
}

// Works out each control afresh from the polling, the batch's state and the two lists and keeps
// nothing itself, so an extra call does no harm.
void ChamberPage::showState() {
    const bool polling = m_watch->polling();
    const BatchCalibration::State state = m_batch->state();
    const bool idle = state == BatchCalibration::State::Idle;
    m_loadButton->setEnabled(!polling && idle);
    m_load->setEnabled(!polling && idle);
    // Asks for rows, not for ticks; startWatch itself warns when no sensor is ticked.
    m_start->setEnabled(!polling && idle && m_load->rowCount() > 0);
    m_stop->setEnabled((polling || state == BatchCalibration::State::Armed) &&
                       state != BatchCalibration::State::Writing);
    // The interval is handed over once, at the start of the watch, so it is locked while polling.
    // The window and the spreads stay open because their changes are passed on as they happen.
    m_interval->setEnabled(!polling);
    m_whenStable->setEnabled(polling && idle);
    // Also enabled while armed, so the technician can give up waiting and calibrate now.
    m_now->setEnabled(polling && (idle || state == BatchCalibration::State::Armed));
    m_cancel->setEnabled(!idle && !m_batch->cancelRequested());
    // Needs an idle batch but not a stopped watch, since onAloneChosen stops the polling itself.
    m_aloneButton->setEnabled(m_alone->count() > 0 && idle);
}
