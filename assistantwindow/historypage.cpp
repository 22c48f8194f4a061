/*
 * Lists the calibrated sensors with their past runs, keeps the laboratory's details, and exports
 * the history as CSV. Data flows one way: refresh() loads the file into m_history, showSensors()
 * filters that into m_shown and the upper table, and showRuns() fills the lower table from the
 * selected entry. Rows of the upper table index m_shown, so the two must be rebuilt together. The
 * form is stored on each edit, and a new interval also reloads the history. The constructor loads
 * only the form; the tables stay empty until refresh() is called.
 */
#include "assistantwindow/historypage.h"

#include "assistantwindow/fieldcaption.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/problemtext.h"
#include "records/historydatabase.h"
#include "records/recordtexts.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString Unit(Quantity quantity) {
    // Whatever is not temperature is shown as relative humidity, so a further quantity would need
    // its own case here.
    return quantity == Quantity::Temperature ? u"°C"_s : u"%RH"_s;
}

QString Value(double value, Quantity quantity) {
    // Two decimals whatever the value: 25 becomes "25.00 °C".
    return u"%1 %2"_s.arg(value, 0, 'f', 2).arg(Unit(quantity));
}

QString Day(const QDate& day) {
    return day.isValid() ? day.toString(u"yyyy-MM-dd"_s) : QString();
}

// The number of columns follows the labels, so their order must match the cell lists built in
// showSensors() and showRuns().
void SetUpTable(QTableWidget* table, const QStringList& columns) {
    table->setColumnCount(int(columns.size()));
    table->setHorizontalHeaderLabels(columns);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
}

// The new item belongs to nobody until setItem() hands it to a table. Bold is set on a copy of the
// item's font, which then has to be put back.
QTableWidgetItem* Cell(const QString& text, bool strong = false) {
    auto* item = new QTableWidgetItem(text);
    if (strong) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    }
    return item;
}

} // namespace

// m_today is taken once here and serves both the due dates and the export's file name. m_folder
// starts at the home directory and follows the last export.
HistoryPage::HistoryPage(Messenger* messenger, QWidget* parent)
    : QWidget(parent), m_messenger(messenger), m_today(QDate::currentDate()),
      m_folder(QDir::homePath()), m_filter(new QLineEdit), m_refresh(new QPushButton(tr("刷新"))),
      m_export(new QPushButton(tr("导出 CSV…"))), m_state(new QLabel), m_sensors(new QTableWidget),
      m_runs(new QTableWidget), m_labName(new QLineEdit), m_labAddress(new QLineEdit),
      m_customer(new QLineEdit), m_calibratedBy(new QLineEdit), m_approvedBy(new QLineEdit),
      m_interval(new QSpinBox) {
    m_filter->setPlaceholderText(tr("标签的一部分"));
    m_state->setWordWrap(true);
    // The state line shows paths and error texts; as plain text, nothing in them is read as
    // markup.
    m_state->setTextFormat(Qt::PlainText);
    // Lets the technician copy the path of the history file or an error out of the page.
    m_state->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A table takes neither name nor label from the caption above it.
    m_sensors->setAccessibleName(tr("校准过的传感器"));
    m_runs->setAccessibleName(tr("所选传感器的校准"));
    SetUpTable(m_sensors, {tr("标签"), tr("串口"), tr("地址"), tr("校准次数"), tr("上次合格"),
                           tr("下次到期"), tr("状态")});
    SetUpTable(m_runs, {tr("日期"), tr("批号"), tr("量"), tr("参考值"), tr("校准前"), tr("校准后"),
                        tr("每年漂移"), tr("结论")});

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(FieldCaption(tr("按标签筛选"), m_filter));
    filterRow->addWidget(m_filter, 1);
    filterRow->addWidget(m_refresh);
    filterRow->addWidget(m_export);

    auto* history = new QVBoxLayout;
    history->addLayout(filterRow);
    history->addWidget(m_state);
    history->addWidget(m_sensors, 3);
    history->addWidget(new QLabel(tr("所选传感器的每次校准（最近的在前）：")));
    history->addWidget(m_runs, 2);

    auto* layout = new QHBoxLayout(this);
    // The lab's form wide enough for an address of a street and number.
    layout->addLayout(history, 2);
    // Has to come before loadLab(), because makeLabForm() sets the interval's range.
    layout->addWidget(makeLabForm(), 1);

    // Done before the connections below, so that filling the form at start neither saves it nor
    // loads the history.
    loadLab();
    // Filtering works on the rows already loaded, so typing does not read the file again.
    connect(m_filter, &QLineEdit::textChanged, this, &HistoryPage::showSensors);
    connect(m_refresh, &QPushButton::clicked, this, &HistoryPage::refresh);
    connect(m_export, &QPushButton::clicked, this, &HistoryPage::exportCsv);
    connect(m_sensors, &QTableWidget::itemSelectionChanged, this, &HistoryPage::showRuns);
    for (QLineEdit* field : {m_labName, m_labAddress, m_customer, m_calibratedBy, m_approvedBy})
        connect(field, &QLineEdit::textChanged, this, &HistoryPage::saveLab);
    // The spin box reports values while they are being typed, so entering 12 can save and reload
    // for 1 first and then for 12.
    connect(m_interval, &QSpinBox::valueChanged, this, [this] {
        saveLab();
        // The due dates are counted with it.
        refresh();
    });
}

QWidget* HistoryPage::makeLabForm() {
    auto* box = new QGroupBox(tr("实验室与证书"));
    auto* form = new QFormLayout(box);
    // A spin box goes from 0 to 99 by default and clips what it is given: without this range a
    // stored interval of 120 months would load as 99.
    m_interval->setRange(1, 120);
    m_interval->setSuffix(tr(" 个月"));
    m_customer->setPlaceholderText(tr("可不填"));
    form->addRow(FieldCaption(tr("实验室名称"), m_labName), m_labName);
    form->addRow(FieldCaption(tr("实验室地址"), m_labAddress), m_labAddress);
    form->addRow(FieldCaption(tr("客户"), m_customer), m_customer);
    form->addRow(FieldCaption(tr("校准人"), m_calibratedBy), m_calibratedBy);
    form->addRow(FieldCaption(tr("批准人"), m_approvedBy), m_approvedBy);
    form->addRow(FieldCaption(tr("校准周期"), m_interval), m_interval);
    auto* note = new QLabel(tr("证书上写这些信息；下次到期日按校准周期从上次合格的校准算起。"
                               "输入即保存。"));
    note->setWordWrap(true);
    form->addRow(note);
    return box;
}

void HistoryPage::loadLab() {
    const LabDetails details = LoadLabDetails(QSettings());
    // Each setText() that changes a field signals an edit. Once the fields are connected,
    // saveLab() would store a half-filled form after the first of them, so the flag holds it off
    // until the last value is in.
    m_loadingLab = true;
    m_labName->setText(details.lab.name);
    m_labAddress->setText(details.lab.address);
    m_customer->setText(details.lab.customer);
    m_calibratedBy->setText(details.lab.calibratedBy);
    m_approvedBy->setText(details.lab.approvedBy);
    m_interval->setValue(details.intervalMonths);
    m_loadingLab = false;
}

// Stores the whole form whichever field changed. Spaces are trimmed in the stored copy only;
// trimming the field itself would swallow the space between two words as it is typed.
void HistoryPage::saveLab() {
    if (m_loadingLab)
        return;
    LabDetails details;
    details.lab.name = m_labName->text().trimmed();
    details.lab.address = m_labAddress->text().trimmed();
    details.lab.customer = m_customer->text().trimmed();
    details.lab.calibratedBy = m_calibratedBy->text().trimmed();
    details.lab.approvedBy = m_approvedBy->text().trimmed();
    details.intervalMonths = m_interval->value();
    QSettings settings;
    SaveLabDetails(settings, details);
}

void HistoryPage::refresh() {
    // Emptied first, so that each early return below shows empty tables instead of rows from an
    // earlier load.
    m_history.clear();
    const QString path = DefaultHistoryPath();
    const QString shownPath = QDir::toNativeSeparators(path);
    // Export stays off when the file cannot be opened or read, so that a failure is not exported
    // as an empty history.
    m_export->setEnabled(false);
    // An account that never calibrated has no history file, and none is made for looking.
    if (!QFileInfo::exists(path)) {
        m_state->setText(tr("校准历史里还没有记录（%1）。").arg(shownPath));
        // No file simply means no records, which is a valid result and not a failure, so export is
        // allowed again.
        m_export->setEnabled(true);
        showSensors();
        return;
    }
    HistoryDatabase database;
    if (!database.open(path, HistoryDatabase::Missing::Refuse)) {
        m_state->setText(tr("无法打开校准历史 %1：%2").arg(shownPath, database.errorText()));
        showSensors();
        return;
    }
    QString error;
    // Due dates are counted from the interval shown in the form and from m_today. The tag filter
    // plays no part here; showSensors() applies it afterwards.
    const auto loaded =
        LoadCalibrationHistory(database, QString(), m_interval->value(), m_today, &error);
    if (!loaded) {
        m_state->setText(tr("无法读取校准历史 %1：%2").arg(shownPath, error));
        showSensors();
        return;
    }
    m_history = *loaded;
    m_export->setEnabled(true);
    // Counted over the whole history, not the filtered rows: with 2 of 10 sensors in view the line
    // still speaks of 10.
    qsizetype overdue = 0;
    for (const SensorHistory& sensor : std::as_const(m_history))
        overdue += sensor.overdue ? 1 : 0;
    // The path is filled in last, because each arg() searches the text made so far and a "%2"
    // inside a path would otherwise be replaced.
    m_state->setText(tr("%1 个传感器，其中 %2 个已过期（%3）。")
                         .arg(m_history.size())
                         .arg(overdue)
                         .arg(shownPath));
    showSensors();
}

void HistoryPage::showSensors() {
    const QString wanted = m_filter->text().trimmed();
    // The selected sensor is remembered by tag, since its row may change. This must be read before
    // m_shown is cleared, while the table's rows still match it.
    const QString picked = m_sensors->currentRow() >= 0 && m_sensors->currentRow() < m_shown.size()
                               ? m_shown.at(m_sensors->currentRow()).tag
                               : QString();
    m_shown.clear();
    // In the loader's order: overdue first, then by due date and tag.
    for (const SensorHistory& sensor : std::as_const(m_history)) {
        // Matches part of the tag in either case: "ab" finds "LAB-3". A sensor without a tag is in
        // view only while the filter is empty.
        if (wanted.isEmpty() || sensor.tag.contains(wanted, Qt::CaseInsensitive))
            m_shown << sensor;
    }
    // Rebuilding and selecting would set off showRuns() while the table and m_shown disagree. The
    // signals are held back and showRuns() is called once at the end.
    const QSignalBlocker quiet(m_sensors);
    m_sensors->clearContents();
    m_sensors->setRowCount(int(m_shown.size()));
    // Falls back to the first row when the remembered sensor is filtered out or has no tag; -1
    // means there is nothing to select.
    int pickedRow = m_shown.isEmpty() ? -1 : 0;
    for (int row = 0; row < m_shown.size(); ++row) {
        const SensorHistory& sensor = m_shown.at(row);
        // A sensor that never passed is overdue from its first run on.
        const QString state = !sensor.lastPassed ? tr("从未合格")
                              : sensor.overdue   ? tr("已过期")
                                                 : tr("有效");
        // Converted to local time before the date is taken, as the day can differ: 22:00 UTC is
        // already the next day at UTC+8.
        const QString lastPassed =
            sensor.lastPassed ? Day(sensor.lastPassed->toLocalTime().date()) : tr("无");
        const QStringList cells{sensor.tag.isEmpty() ? tr("（无标签）") : sensor.tag,
                                QDir::toNativeSeparators(sensor.port),
                                QString::number(sensor.address),
                                QString::number(sensor.runs.size()),
                                lastPassed,
                                Day(sensor.due),
                                state};
        for (int column = 0; column < cells.size(); ++column)
            m_sensors->setItem(row, column, Cell(cells.at(column), sensor.overdue));
        if (!picked.isEmpty() && sensor.tag == picked)
            pickedRow = row;
    }
    if (pickedRow >= 0)
        m_sensors->selectRow(pickedRow);
    showRuns();
}

void HistoryPage::showRuns() {
    const int row = m_sensors->currentRow();
    // Cleared before the row is checked, so that with no sensor selected the lower table ends up
    // empty.
    m_runs->clearContents();
    m_runs->setRowCount(0);
    if (row < 0 || row >= m_shown.size())
        return;
    const SensorHistory& sensor = m_shown.at(row);
    // The latest first: a technician looks at the last calibration before the older ones.
    for (auto run = sensor.runs.crbegin(); run != sensor.runs.crend(); ++run) {
        // Each quantity of a run gets its own row: three runs of temperature and humidity make
        // six.
        for (const PastQuantity& q : run->quantities) {
            const int at = m_runs->rowCount();
            m_runs->insertRow(at);
            QString drift = tr("—");
            // A negative number brings its own minus, so only the plus is added by hand: +0.12
            // against -0.12, and a drift of exactly 0 reads +0.00. Without a drift value the dash
            // stays.
            if (q.driftPerYear)
                drift = u"%1%2"_s.arg(*q.driftPerYear >= 0 ? u"+"_s : QString(),
                                      Value(*q.driftPerYear, q.quantity));
            // Same order as the labels given to SetUpTable(). Values a run may lack get a text of
            // their own, so that a missing result is not mistaken for a zero.
            const QStringList cells{run->when.toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s),
                                    run->batchNumber.isEmpty() ? tr("单独校准") : run->batchNumber,
                                    RecordTexts::quantity(q.quantity),
                                    Value(q.reference, q.quantity),
                                    Value(q.asFound, q.quantity),
                                    q.asLeft ? Value(*q.asLeft, q.quantity) : tr("—"),
                                    drift,
                                    q.verdict ? RecordTexts::verdict(*q.verdict) : tr("未判定")};
            for (int column = 0; column < cells.size(); ++column)
                m_runs->setItem(at, column, Cell(cells.at(column)));
        }
    }
}

void HistoryPage::exportCsv() {
    // Suggests the folder of the last export and a name with the day in it, so that exports of
    // different days do not collide.
    const QString suggested =
        QDir(m_folder).filePath(u"kv4627s-history-%1.csv"_s.arg(m_today.toString(u"yyyyMMdd"_s)));
    const QString path =
        m_messenger->saveFileName(this, tr("校准历史导出为"), suggested, tr("CSV 文件 (*.csv)"));
    // An empty name means the dialog was cancelled.
    if (path.isEmpty())
        return;
    // A refusal here leaves both the existing file and the remembered folder as they were.
    if (QFileInfo::exists(path) &&
        !m_messenger->ask(this, tr("文件 %1 已存在。要覆盖它吗？").arg(path)))
        return;
    // Remembered before writing, so the next suggestion starts here even if this export fails.
    m_folder = QFileInfo(path).absolutePath();
    // The same text as `kv4627s-assistant history --csv`: the header, one row per run and
    // quantity, each line ended.
    const QString text =
        (QStringList{CalibrationHistoryCsvHeader()} + CalibrationHistoryCsvLines(m_shown))
            .join(u'\n') +
        u'\n';
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing file whole.
    QSaveFile file(path);
    // The steps run in order and stop at the first failure, so a file that was not fully written
    // is never committed. Each failure ends in the same warning.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        m_messenger->warn(this, tr("无法导出校准历史 %1：%2")
                                    .arg(QDir::toNativeSeparators(path),
                                         ProblemText::forFile(path, file.errorString())));
        return;
    }
    // Counts the sensors in m_shown, since the export holds only what the filter lets through.
    m_state->setText(tr("已导出 %1 个传感器的校准历史到 %2。")
                         .arg(m_shown.size())
                         .arg(QDir::toNativeSeparators(path)));
}
