/*
 * Runs a search for sensors on the ticked serial ports and lists what answers. startFind() clears
 * the last result, emits aboutToScan() so that others release their ports, and starts the Finder;
 * its signals then fill the table, the progress bar and the notice until onFinished() gives the
 * buttons back. m_found and the rows of m_results grow and are cleared together, so a row number
 * is also an index into m_found. onRowChosen() relies on this to send sensorChosen(), so the table
 * must not be sorted on its own.
 */
#include "assistantwindow/findpage.h"

#include "assistantwindow/hexlog.h"
#include "assistantwindow/problemtext.h"
#include "finding/finder.h"
#include "sensorlink/porttarget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Holds the port's name on its list item, since the visible text may have the device added and
// cannot be used to look the port up.
constexpr int kTargetRole = Qt::UserRole + 1;

QString Seconds(qint64 ms) {
    // Rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2.
    return FindPage::tr("%1 秒").arg((ms + 500) / 1000);
}

QString HowText(const FoundSensor& sensor) {
    // A device that answered only with an exception is something, but not a KV4627S as it
    // answers register 0: the technician must see that before picking it.
    if (sensor.how == FoundHow::Query)
        return sensor.byException
                   ? FindPage::tr("地址查询（异常应答 %1）").arg(sensor.exceptionCode)
                   : FindPage::tr("地址查询");
    return sensor.byException ? FindPage::tr("扫描（异常应答 %1）").arg(sensor.exceptionCode)
                              : FindPage::tr("扫描");
}

QString RatesText(const QList<int>& rates) {
    QStringList texts;
    for (const int rate : rates)
        texts << QString::number(rate);
    return texts.join(FindPage::tr("、", "between the rates of a list"));
}

} // namespace

// The widgets are made without a parent and get this page as theirs when the layouts below take
// them in. The log is only borrowed.
FindPage::FindPage(HexLog* log, QWidget* parent)
    : QWidget(parent), m_log(log), m_finder(new Finder(this)), m_ports(new QListWidget),
      m_refresh(new QPushButton(tr("刷新串口"))), m_start(new QPushButton(tr("开始查找"))),
      m_cancel(new QPushButton(tr("取消"))), m_progress(new QProgressBar), m_times(new QLabel),
      m_results(new QTableWidget(0, 4)), m_notice(new QLabel) {
    m_ports->setAccessibleName(tr("要查找的串口"));
    m_progress->setAccessibleName(tr("查找进度"));
    // A table takes neither name nor label from the caption above it.
    m_results->setAccessibleName(tr("找到的传感器"));
    m_cancel->setEnabled(false);
    // The bar counts in thousandths, which onProgress() must match when it scales the fraction.
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // The order here is the column order onFound() fills by number.
    m_results->setHorizontalHeaderLabels({tr("串口"), tr("波特率"), tr("地址"), tr("找到方式")});
    m_results->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_results->setSelectionMode(QAbstractItemView::SingleSelection);
    m_results->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_results->verticalHeader()->hide();
    m_results->horizontalHeader()->setStretchLastSection(true);
    m_notice->setWordWrap(true);
    // Notices include port names and problem details; as plain text, a "<" in them is not taken
    // for markup.
    m_notice->setTextFormat(Qt::PlainText);

    auto* intro =
        new QLabel(tr("勾选要查找的串口。每个串口依次用 %1 发送地址查询；应答混乱的波特率"
                      "（几个传感器同时或先后应答）逐个扫描地址 1 到 247，都没有干净的应答时"
                      "每个波特率都扫描。")
                       .arg(RatesText(kFindRates)));
    intro->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_cancel);

    auto* progress = new QHBoxLayout;
    progress->addWidget(m_progress, 1);
    progress->addWidget(m_times);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(m_ports, 1);
    layout->addLayout(buttons);
    layout->addLayout(progress);
    layout->addWidget(new QLabel(tr("找到的传感器（选中一行即用于观察和校准）：")));
    layout->addWidget(m_results, 2);
    layout->addWidget(m_notice);

    // The list is still empty here, so no earlier ticks are found and each port starts ticked.
    refreshPorts();
    connect(m_refresh, &QPushButton::clicked, this, &FindPage::refreshPorts);
    connect(m_start, &QPushButton::clicked, this, &FindPage::startFind);
    // Cancel only asks the finder to stop. The buttons change back in onFinished(), when the
    // finder reports its end.
    connect(m_cancel, &QPushButton::clicked, m_finder, &Finder::cancel);
    connect(m_finder, &Finder::progress, this, &FindPage::onProgress);
    connect(m_finder, &Finder::found, this, &FindPage::onFound);
    connect(m_finder, &Finder::severalSensors, this, &FindPage::onSeveralSensors);
    connect(m_finder, &Finder::portProblem, this, &FindPage::onPortProblem);
    connect(m_finder, &Finder::noCleanReply, this, [this](const QString& port) {
        say(tr("%1：没有干净的地址查询应答，开始逐个扫描地址。").arg(port));
    });
    connect(m_finder, &Finder::sweepStarted, this,
            [this](const QString& port, const QList<int>& rates) {
                // Fewer than every rate: another rate answered cleanly (without a clean
                // reply anywhere noCleanReply has said it).
                if (rates.size() < kFindRates.size())
                    say(tr("%1：%2 波特的地址查询应答混乱（可能有几个传感器），在这些波特率"
                           "逐个扫描地址。")
                            .arg(port, RatesText(rates)));
            });
    connect(m_finder, &Finder::finished, this, &FindPage::onFinished);
    connect(m_finder, &Finder::frameSent, m_log, &HexLog::addSent);
    connect(m_finder, &Finder::frameReceived, m_log, &HexLog::addReceived);
    // This fires for a row selected by code too, so the automatic choice in onFinished() takes the
    // same path as a click.
    connect(m_results, &QTableWidget::itemSelectionChanged, this, &FindPage::onRowChosen);
}

FindPage::~FindPage() = default;

bool FindPage::running() const {
    return m_finder->running();
}

void FindPage::refreshPorts() {
    // Ticks are remembered by port name, and must be read before clear() deletes the items.
    QStringList checked;
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->checkState() == Qt::Checked)
            checked << m_ports->item(i)->data(kTargetRole).toString();
    }
    m_ports->clear();
    for (const PortTarget& port : MappedPorts()) {
        const QString text =
            port.device == port.name ? port.name : port.name + u"    "_s + port.device;
        auto* item = new QListWidgetItem(text, m_ports);
        item->setData(kTargetRole, port.name);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // With no earlier tick every port is ticked, also when the technician had unticked them
        // all. Otherwise a new port comes in unticked: with COM3 ticked, a COM4 plugged in later
        // has to be ticked by hand.
        item->setCheckState(checked.isEmpty() || checked.contains(port.name) ? Qt::Checked
                                                                             : Qt::Unchecked);
    }
    if (m_ports->count() == 0)
        say(tr("没有找到串口：请接上 USB 转 RS-485 适配器后点“刷新串口”。"));
}

// Counts by exact port name in the last results, so it is 0 before the first search and still
// growing during one.
int FindPage::sensorsOn(const QString& port) const {
    int count = 0;
    for (const FoundSensor& sensor : m_found)
        count += sensor.port == port ? 1 : 0;
    return count;
}

void FindPage::startFind() {
    QList<PortTarget> ports;
    for (int i = 0; i < m_ports->count(); ++i) {
        if (m_ports->item(i)->checkState() == Qt::Checked)
            ports << ResolvePort(m_ports->item(i)->data(kTargetRole).toString());
    }
    // Checked before anything is touched: an empty choice neither makes others let go of their
    // ports nor wipes the last result.
    if (ports.isEmpty()) {
        say(tr("请至少勾选一个串口。"));
        return;
    }
    // Must come before the finder starts, as a port still held elsewhere could not be opened.
    emit aboutToScan();
    // Emptied before the table, so that a selection change caused by removing the rows finds no
    // sensor to send.
    m_found.clear();
    m_saidSeveral.clear();
    m_results->setRowCount(0);
    m_notice->clear();
    m_progress->setValue(0);
    m_times->setText(tr("已用 %1").arg(Seconds(0)));
    // Start stays off until onFinished(), so a second search cannot be started from the button
    // while one runs.
    m_start->setEnabled(false);
    m_cancel->setEnabled(true);
    FindOptions options;
    options.extraWait = m_extraWait;
    m_finder->start(ports, options);
}

void FindPage::onProgress(double fraction, qint64 elapsedMs, qint64 remainingMs) {
    // The cast cuts off: 0.4567 becomes 456, and the bar is full only at a fraction of 1.
    m_progress->setValue(static_cast<int>(fraction * 1000.0));
    m_times->setText(tr("已用 %1，约剩 %2").arg(Seconds(elapsedMs), Seconds(remainingMs)));
}

void FindPage::onFound(const FoundSensor& sensor) {
    // The list and the table get the sensor in the same call, which keeps their numbering equal.
    m_found.append(sensor);
    const int row = m_results->rowCount();
    m_results->insertRow(row);
    m_results->setItem(row, 0, new QTableWidgetItem(sensor.port));
    m_results->setItem(row, 1, new QTableWidgetItem(QString::number(sensor.baud)));
    m_results->setItem(row, 2, new QTableWidgetItem(QString::number(sensor.address)));
    m_results->setItem(row, 3, new QTableWidgetItem(HowText(sensor)));
}

void FindPage::onSeveralSensors(const QString& port, int count) {
    // Noted so that onFinished() does not repeat the warning for this port. The finder's signal
    // and onFinished() both lead here.
    m_saidSeveral << port;
    say(tr("%1 上有 %2 个传感器。写入修正值发往地址 "
           "250，会同时写进它们全部：校准前请只接要校准的那一个。")
            .arg(port)
            .arg(count));
}

void FindPage::onPortProblem(const QString& port, const QString&) {
    // The signal's own message is left unused; the text is built from the finder's last problem,
    // which is why it is fetched while this signal is being handled.
    say(ProblemText::forPort(port, m_finder->lastProblem(), m_finder->lastProblemDetail()));
}

void FindPage::onFinished(bool cancelled) {
    m_start->setEnabled(true);
    m_cancel->setEnabled(false);
    // Also after a cancelled scan: what was seen is enough to forbid a write to 250.
    for (const FoundSensor& sensor : std::as_const(m_found)) {
        // With three sensors on COM3 the first one triggers the warning with count 3, and
        // m_saidSeveral then silences the other two.
        const int count = sensorsOn(sensor.port);
        if (count > 1 && !m_saidSeveral.contains(sensor.port))
            onSeveralSensors(sensor.port, count);
    }
    // A cancelled search leaves the bar where it stopped and selects nothing, but the rows found
    // so far can still be chosen.
    if (cancelled) {
        say(tr("查找已取消。"));
        return;
    }
    // Fills the bar even if the last reported fraction was short of 1.
    m_progress->setValue(m_progress->maximum());
    if (m_found.isEmpty())
        say(tr("没有找到传感器：请检查接线、供电和 A/B 线序。"));
    else
        say(tr("找到 %n 个传感器。", nullptr, static_cast<int>(m_found.size())));
    // A single sensor leaves nothing to choose, so it is selected at once, which sends
    // sensorChosen(). With several the technician decides.
    if (m_found.size() == 1)
        m_results->selectRow(0);
}

void FindPage::onRowChosen() {
    const QList<QTableWidgetItem*> selected = m_results->selectedItems();
    // Clearing the selection also signals a change, and then there is no row to pass on.
    if (selected.isEmpty())
        return;
    const int row = selected.first()->row();
    if (row < 0 || row >= m_found.size())
        return;
    const FoundSensor& sensor = m_found.at(row);
    emit sensorChosen(sensor.port, sensor.baud, sensor.address);
}

// Adds a line below the earlier ones, so messages of one search pile up; startFind() empties the
// notice for the next.
void FindPage::say(const QString& line) {
    const QString text = m_notice->text();
    m_notice->setText(text.isEmpty() ? line : text + u'\n' + line);
}
