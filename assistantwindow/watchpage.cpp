/*
 * Connects the entry fields and the display of a sensor watch to a session that does the polling.
 * On start, the target, the criteria and the interval go to the session; from then on its polled
 * signal drives the labels, the plot and the statistics, and its lost signal ends the display of a
 * running watch. Edited criteria reach the session at once, even during a watch, while the
 * interval is handed over only at a start. The statistics are asked from the session at each
 * refresh, so the page keeps no readings of its own, just a count of failed polls in a row.
 */
#include "assistantwindow/watchpage.h"

#include "assistantwindow/countdowntext.h"
#include "assistantwindow/fieldcaption.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/quantitytable.h"
#include "assistantwindow/readingtext.h"
#include "assistantwindow/sensorbar.h"
#include "assistantwindow/trendplot.h"
#include "assistantwindow/watchsession.h"
#include "sensorlink/reading.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Replies missed in a row before the sensor counts as silent.
constexpr int kSilentAfter = 3;

// Stable wins over moving, and moving over a plain countdown. A free function has no tr of its
// own, so it borrows the page's, which also keeps these texts in the page's translation context.
QString StateText(const Stability& s) {
    if (s.stable)
        return WatchPage::tr("稳定");
    if (s.moving)
        return WatchPage::tr("仍在变化，至少还需 %1").arg(CountdownText(s.msLeft));
    return WatchPage::tr("还需 %1").arg(CountdownText(s.msLeft));
}

// A cell's text changed only when it differs: every change makes the table measure its
// columns again, ten times a reading otherwise.
void SetCell(QTableWidget* table, int row, int column, const QString& text) {
    // A cell has no item until its first text. The table takes ownership of the new item in
    // setItem, and the alignment is set just that once.
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        item = new QTableWidgetItem(text);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table->setItem(row, column, item);
    } else if (item->text() != text) {
        item->setText(text);
    }
}

} // namespace

// The session must not be null, since its history is taken for the plot here, and it must outlive
// the plot, which keeps that pointer. Fields get their ranges and defaults first and are connected
// last, so filling them in triggers no handler. The defaults therefore do not reach the session
// here; startWatch or the first edit passes them on.
WatchPage::WatchPage(WatchSession* watch, SensorBar* sensor, Messenger* messenger, QWidget* parent)
    : QWidget(parent), m_watch(watch), m_sensor(sensor), m_messenger(messenger),
      m_interval(new QSpinBox), m_span(new QComboBox), m_window(new QSpinBox),
      m_temperatureSpread(new QDoubleSpinBox), m_humiditySpread(new QDoubleSpinBox),
      m_start(new QPushButton(tr("开始观察"))), m_stop(new QPushButton(tr("停止"))),
      m_temperature(new QLabel(u"--"_s)), m_humidity(new QLabel(u"--"_s)), m_offsets(new QLabel),
      m_stable(new QLabel), m_missed(new QLabel), m_status(new QLabel),
      m_statistics(new QTableWidget(2, 6)), m_plot(new TrendPlot(&watch->history())) {
    // The lower limit comes from the poller, so the field cannot offer an interval below the
    // poller's own minimum.
    m_interval->setRange(static_cast<int>(Poller::kMinInterval.count()), 60000);
    m_interval->setSingleStep(100);
    m_interval->setValue(static_cast<int>(Poller::kDefaultInterval.count()));
    m_interval->setSuffix(u" ms"_s);
    m_span->addItem(tr("最近 1 分钟"), 1);
    m_span->addItem(tr("最近 10 分钟"), 10);
    m_span->addItem(tr("最近 60 分钟"), 60);
    // Entry 1 is the 10 minutes. The item data holds minutes, which the handler below turns into
    // milliseconds.
    m_span->setCurrentIndex(1);
    m_window->setRange(5, 3600);
    m_window->setValue(300);
    m_window->setSuffix(tr(" 秒"));
    m_temperatureSpread->setRange(0.01, 10.0);
    m_temperatureSpread->setDecimals(2);
    m_temperatureSpread->setSingleStep(0.05);
    m_temperatureSpread->setValue(0.1);
    m_temperatureSpread->setSuffix(u" °C"_s);
    m_humiditySpread->setRange(0.01, 20.0);
    m_humiditySpread->setDecimals(2);
    m_humiditySpread->setSingleStep(0.1);
    m_humiditySpread->setValue(0.5);
    m_humiditySpread->setSuffix(u" %RH"_s);
    m_stop->setEnabled(false);
    QFont big = m_temperature->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_temperature->setFont(big);
    m_humidity->setFont(big);
    m_temperature->setStyleSheet(u"color: %1"_s.arg(TrendPlot::temperatureColour().name()));
    m_humidity->setStyleSheet(u"color: %1"_s.arg(TrendPlot::humidityColour().name()));
    m_stable->setFont(big);
    // A label does not paint its Window colour unless told to; without this the green or amber set
    // in showStatistics would not appear.
    m_stable->setAutoFillBackground(true);
    m_stable->setMargin(4);
    m_status->setWordWrap(true);
    // Port names and error texts are shown literally, even if they contain something that looks
    // like markup.
    m_status->setTextFormat(Qt::PlainText);

    // Spread and trend side by side: the two numbers the stability criterion compares.
    SetUpQuantityTable(
        m_statistics,
        {tr("平均"), tr("最小 – 最大"), tr("极差"), tr("窗口内趋势"), tr("标准差"), tr("状态")},
        {tr("温度"), tr("湿度")});
    m_statistics->setAccessibleName(tr("稳定窗口内的统计"));

    // Each field is named for a screen reader by the caption beside it (a list reaches it as
    // its label: Qt on Linux names a list by its current entry).
    auto* controls = new QHBoxLayout;
    controls->addWidget(FieldCaption(tr("间隔"), m_interval));
    controls->addWidget(m_interval);
    controls->addWidget(m_start);
    controls->addWidget(m_stop);
    controls->addStretch(1);
    controls->addWidget(FieldCaption(tr("显示"), m_span));
    controls->addWidget(m_span);

    auto* readings = new QGridLayout;
    readings->addWidget(new QLabel(tr("温度")), 0, 0);
    readings->addWidget(m_temperature, 0, 1);
    readings->addWidget(new QLabel(tr("湿度")), 0, 2);
    readings->addWidget(m_humidity, 0, 3);
    readings->addWidget(m_stable, 0, 4, Qt::AlignRight);
    readings->addWidget(m_offsets, 1, 0, 1, 2);
    readings->addWidget(m_missed, 1, 2, 1, 3);
    // The indicator's column takes the spare width, which keeps the readings together on the left.
    readings->setColumnStretch(4, 1);

    auto* criteria = new QGroupBox(
        tr("稳定判据：窗口内极差（最大值与最小值之差）不超过容差，且趋势（拟合直线在窗口内的"
           "升降）不超过容差的一半"));
    auto* criteriaLayout = new QHBoxLayout(criteria);
    criteriaLayout->addWidget(FieldCaption(tr("窗口"), m_window));
    criteriaLayout->addWidget(m_window);
    criteriaLayout->addWidget(FieldCaption(tr("温度容差"), m_temperatureSpread));
    criteriaLayout->addWidget(m_temperatureSpread);
    criteriaLayout->addWidget(FieldCaption(tr("湿度容差"), m_humiditySpread));
    criteriaLayout->addWidget(m_humiditySpread);
    criteriaLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(readings);
    // Only the plot has a stretch factor, so extra height goes to it first.
    layout->addWidget(m_plot, 1);
    layout->addWidget(criteria);
    layout->addWidget(m_statistics);
    layout->addWidget(m_status);

    showRunning(false);
    // Fills the table and the indicator before the first poll.
    showStatistics();
    connect(m_start, &QPushButton::clicked, this, &WatchPage::startWatch);
    connect(m_stop, &QPushButton::clicked, this, &WatchPage::stopWatch);
    // For example, the entry with data 60 gives 60 * 60 * 1000 = 3600000 ms.
    connect(m_span, &QComboBox::currentIndexChanged, this,
            [this] { m_plot->setSpan(m_span->currentData().toLongLong() * 60 * 1000); });
    // The default entry was selected before the connection existed, so the plot is told its span
    // here; keep the two in step.
    m_plot->setSpan(10 * 60 * 1000);
    for (QDoubleSpinBox* field : {m_temperatureSpread, m_humiditySpread})
        connect(field, &QDoubleSpinBox::valueChanged, this, &WatchPage::applyCriteria);
    connect(m_window, &QSpinBox::valueChanged, this, &WatchPage::applyCriteria);
    connect(m_watch, &WatchSession::polled, this, &WatchPage::onPolled);
    connect(m_watch, &WatchSession::lost, this, &WatchPage::onLost);
}

void WatchPage::applyCriteria() {
    WatchCriteria criteria;
    // The field is in seconds and the session wants milliseconds: the default 300 becomes 300000.
    criteria.windowMs = m_window->value() * 1000LL;
    criteria.temperatureSpread = m_temperatureSpread->value();
    criteria.humiditySpread = m_humiditySpread->value();
    m_watch->setCriteria(criteria);
    showStatistics();
}

bool WatchPage::startWatch() {
    const SensorTarget target = m_sensor->target();
    // A target without a device means the chosen port is not present, so no attempt is made to
    // open it.
    if (target.device.isEmpty()) {
        m_messenger->warn(
            this, tr("串口 %1 不存在：请检查适配器是否接好，或选择其他串口。").arg(target.port));
        return false;
    }
    // The session must hold the fields' criteria before it starts, as they may never have been
    // edited.
    applyCriteria();
    if (!m_watch->start(target, std::chrono::milliseconds(m_interval->value()))) {
        m_messenger->warn(this, tr("%1。\n如果另一个程序（例如温湿度传感器工具软件）"
                                   "正在使用它，请先关闭那个程序。")
                                    .arg(m_watch->errorText()));
        return false;
    }
    // Uses the interval the session reports, not the field. At 1000 ms, readings up to 3000 ms
    // apart may still be joined.
    m_plot->setGap(3 * m_watch->interval().count());
    // Failures at the end of an earlier watch must not count towards this one.
    m_silentInARow = 0;
    m_status->setText(tr("正在观察 %1，%2 波特，地址 %3。")
                          .arg(target.port)
                          .arg(target.baud)
                          .arg(target.address));
    showRunning(true);
    return true;
}

void WatchPage::stopWatch() {
    m_watch->stop();
    showRunning(false);
    m_status->setText(tr("观察已停止。"));
}

// The interval is locked during a watch because it is read only at the start. The criteria and the
// plot's span stay editable, as they take effect immediately.
void WatchPage::showRunning(bool running) {
    m_start->setEnabled(!running);
    m_stop->setEnabled(running);
    m_interval->setEnabled(!running);
}

// Runs for failed polls too. A failure leaves the last values in the labels and changes at most
// the status line.
void WatchPage::onPolled(const PolledReading& reading) {
    showRunning(m_watch->running());
    if (reading.reading) {
        const SensorReading& r = *reading.reading;
        m_temperature->setText(HundredthsText(r.temperature) + u" °C"_s);
        m_humidity->setText(HundredthsText(r.humidity) + u" %RH"_s);
        m_offsets->setText(
            tr("修正值：温度 %1，湿度 %2")
                .arg(HundredthsText(r.temperatureOffset), HundredthsText(r.humidityOffset)));
        // Must be checked before the count is reset: after four failures, the next reading sees 4,
        // reports the recovery and then sets 0.
        if (m_silentInARow >= kSilentAfter)
            m_status->setText(tr("传感器又有应答了。"));
        m_silentInARow = 0;
    } else {
        ++m_silentInARow;
        const Outcome outcome = reading.verdict.outcome;
        // Bytes that make no frame, and exception replies, are reported at the first occurrence,
        // since something did answer. Other failures wait for the third in a row, so one or two
        // leave the status line alone.
        if (outcome == Outcome::Garbled || outcome == Outcome::CrcError)
            m_status->setText(
                tr("收到的字节不成帧（%1）：可能有别的设备同时应答、波特率不对或线路受干扰。")
                    .arg(OutcomeText(outcome, reading.verdict.exceptionCode)));
        else if (outcome == Outcome::Exception)
            m_status->setText(tr("传感器回了异常应答（%1）：这个地址上可能不是 KV4627S。")
                                  .arg(OutcomeText(outcome, reading.verdict.exceptionCode)));
        else if (m_silentInARow >= kSilentAfter)
            m_status->setText(tr("传感器没有应答（连续 %1 次）：请检查接线、供电、地址和波特率。")
                                  .arg(m_silentInARow));
    }
    // Done after a failed poll as well, so the plot's time axis moves on while no readings arrive.
    m_plot->setNow(m_watch->nowMs(), QDateTime::currentDateTime());
    showStatistics();
}

void WatchPage::onLost(const QString& message) {
    // The buttons and the status line are brought up to date before the warning is raised.
    showRunning(false);
    m_status->setText(tr("观察已停止：%1。").arg(message));
    m_messenger->warn(this,
                      tr("%1。\n已记录的读数都已保存。请接好适配器后重新开始观察。").arg(message));
}

void WatchPage::showStatistics() {
    bool allStable = true;
    bool anyMoving = false;
    qint64 longestWait = 0;
    // Rows and columns must keep the order of the headings given in the constructor: temperature
    // first, then humidity.
    for (int row = 0; row < 2; ++row) {
        const Quantity quantity = row == 0 ? Quantity::Temperature : Quantity::Humidity;
        const Stability s = m_watch->stability(quantity);
        const WindowStatistics& w = s.statistics;
        const bool any = w.count > 0;
        SetCell(m_statistics, row, 0, any ? ReadingText(w.mean) : u"--"_s);
        SetCell(m_statistics, row, 1,
                any ? u"%1 – %2"_s.arg(ReadingText(w.minimum), ReadingText(w.maximum)) : u"--"_s);
        SetCell(m_statistics, row, 2, any ? ReadingText(w.spread) : u"--"_s);
        // Trend and deviation need at least two readings. With a single one, the mean, the range
        // and the spread are shown and these two stay at "--".
        SetCell(m_statistics, row, 3, w.count > 1 ? TrendText(s.trend, 3) : u"--"_s);
        SetCell(m_statistics, row, 4, w.count > 1 ? ReadingText(w.deviation, 3) : u"--"_s);
        SetCell(m_statistics, row, 5, StateText(s));
        allStable = allStable && s.stable;
        anyMoving = anyMoving || s.moving;
        // Both quantities have to be stable, so the longer wait counts: 40 s for temperature and
        // 90 s for humidity give 90 s.
        longestWait = std::max(longestWait, s.msLeft);
    }
    QPalette palette = m_stable->palette();
    if (allStable) {
        m_stable->setText(tr("稳定"));
        palette.setColor(QPalette::Window, QColor(0x2E, 0x8B, 0x3E));
    } else {
        // While readings still move, how long they keep moving is unknown: only the least
        // wait is said.
        m_stable->setText(anyMoving ? tr("未稳定 至少还需 %1").arg(CountdownText(longestWait))
                                    : tr("未稳定 还需 %1").arg(CountdownText(longestWait)));
        palette.setColor(QPalette::Window, QColor(0xC8, 0x7A, 0x00));
    }
    palette.setColor(QPalette::WindowText, Qt::white);
    // Sets the palette only when a colour changed, which spares the label an update at each poll.
    if (palette != m_stable->palette())
        m_stable->setPalette(palette);
    m_missed->setText(tr("漏答 %1 / 共 %2 次").arg(m_watch->missed()).arg(m_watch->polls()));
}
