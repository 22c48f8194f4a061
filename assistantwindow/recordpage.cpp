/*
 * Logs polled readings to one CSV, appends finished calibrations to another and saves the last
 * calibration as a PDF. Readings arrive through WatchSession::polled and are dropped unless a log
 * is open; chooseLog() opens it, and stopLog() closes it, on request or after a failed append.
 * addCalibration() keeps a record twice: m_lastCalibration serves the report, while m_unwritten
 * lasts until the CSV has taken the record, so that choosing another file tries the write again.
 * The log and the report get their paths from askForFile(), which remembers the folder used.
 */
#include "assistantwindow/recordpage.h"

#include "assistantwindow/assistanttitle.h"
#include "assistantwindow/fieldcaption.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/problemtext.h"
#include "assistantwindow/watchsession.h"
#include "records/calibrationcsv.h"
#include "records/calibrationreport.h"
#include "records/readinglog.h"
#include "records/recordtexts.h"
#include "sensorlink/pollrecord.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString CsvFilter() {
    return RecordPage::tr("CSV 文件 (*.csv)");
}

// Local time to the second, written without colons so that it can stand in a file name on Windows
// too.
QString Stamp() {
    return QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
}

// A port name as part of a file name: "/dev/ttyUSB0" gives "ttyUSB0".
QString PortForFileName(const QString& port) {
    return QFileInfo(port).fileName().remove(u':');
}

// Where records go until the technician picks a folder: Documents, or the assistant's own
// data folder on a system that names no Documents folder at all.
QString DefaultRecordFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty())
        return documents;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

} // namespace

// m_folder is initialised from m_defaultFolder, so the latter must stay declared before it.
RecordPage::RecordPage(WatchSession* watch, Messenger* messenger, QWidget* parent)
    : QWidget(parent), m_watch(watch), m_messenger(messenger), m_log(new ReadingLog(this)),
      m_defaultFolder(DefaultRecordFolder()), m_folder(m_defaultFolder),
      m_chooseLog(new QPushButton(tr("选择文件并开始记录…"))),
      m_stopLog(new QPushButton(tr("停止记录"))), m_logState(new QLabel(tr("未在记录。"))),
      m_calibrationFile(new QLineEdit), m_chooseCalibrationFile(new QPushButton(tr("选择…"))),
      m_calibrationState(new QLabel(tr("还没有校准。"))),
      m_report(new QPushButton(tr("保存 PDF 报告…"))) {
    // Stopping needs an open log and the report needs a calibration: chooseLog() and
    // addCalibration() enable these buttons.
    m_stopLog->setEnabled(false);
    m_report->setEnabled(false);
    m_logState->setWordWrap(true);
    // The state labels show paths and system messages; as plain text, a < or & in them is not
    // taken for markup.
    m_logState->setTextFormat(Qt::PlainText);
    m_calibrationState->setWordWrap(true);
    m_calibrationState->setTextFormat(Qt::PlainText);
    // Set once from the default folder: a later change of m_folder does not move the calibration
    // file.
    m_calibrationFile->setText(QDir(m_folder).filePath(u"kv4627s-calibrations.csv"_s));

    auto* readings = new QGroupBox(tr("读数记录（每次读数一行，CSV）"));
    auto* readingsLayout = new QVBoxLayout(readings);
    auto* readingButtons = new QHBoxLayout;
    readingButtons->addWidget(m_chooseLog);
    readingButtons->addWidget(m_stopLog);
    readingButtons->addStretch(1);
    readingsLayout->addLayout(readingButtons);
    readingsLayout->addWidget(m_logState);

    auto* calibrations = new QGroupBox(tr("校准记录（每次校准追加一行，CSV）"));
    auto* calibrationLayout = new QVBoxLayout(calibrations);
    auto* fileRow = new QHBoxLayout;
    // "文件" and "选择…" say what they are only beside the group's title: a screen reader
    // hears the whole name.
    m_calibrationFile->setAccessibleName(tr("校准记录文件"));
    m_chooseCalibrationFile->setAccessibleName(tr("选择校准记录文件…"));
    fileRow->addWidget(FieldCaption(tr("文件"), m_calibrationFile));
    fileRow->addWidget(m_calibrationFile, 1);
    fileRow->addWidget(m_chooseCalibrationFile);
    calibrationLayout->addLayout(fileRow);
    calibrationLayout->addWidget(m_calibrationState);
    auto* reportRow = new QHBoxLayout;
    reportRow->addWidget(m_report);
    reportRow->addStretch(1);
    calibrationLayout->addLayout(reportRow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(readings);
    layout->addWidget(calibrations);
    layout->addStretch(1);

    connect(m_chooseLog, &QPushButton::clicked, this, &RecordPage::chooseLog);
    connect(m_stopLog, &QPushButton::clicked, this, &RecordPage::stopLog);
    connect(m_chooseCalibrationFile, &QPushButton::clicked, this,
            &RecordPage::chooseCalibrationFile);
    connect(m_report, &QPushButton::clicked, this, &RecordPage::saveReport);
    connect(m_watch, &WatchSession::polled, this, &RecordPage::onPolled);
}

RecordPage::~RecordPage() = default;

QString RecordPage::calibrationFile() const {
    return m_calibrationFile->text().trimmed();
}

void RecordPage::setCalibrationFile(const QString& path) {
    m_calibrationFile->setText(path);
}

void RecordPage::prepareDefaultFolder(const QString& folder) const {
    // An account may have no Documents folder yet (a fresh or a service account): the
    // default is made on first use. A folder the technician chose is never made again once
    // gone; the message about it sends them to choose anew.
    if (m_defaultFolder.isEmpty() ||
        QFileInfo(folder).absoluteFilePath() != QFileInfo(m_defaultFolder).absoluteFilePath())
        return;
    QDir().mkpath(m_defaultFolder);
}

// On a cancelled dialog *overwrite is left as the caller set it. With a path returned it is true
// only if the file existed and the technician agreed. A refusal ends the request without opening
// the dialog again.
QString RecordPage::askForFile(const QString& caption, const QString& name, const QString& filter,
                               bool* overwrite) {
    prepareDefaultFolder(m_folder);
    const QString path =
        m_messenger->saveFileName(this, caption, QDir(m_folder).filePath(name), filter);
    if (path.isEmpty())
        return {};
    *overwrite = false;
    if (QFileInfo::exists(path)) {
        if (!m_messenger->ask(this, tr("文件 %1 已存在。要覆盖它吗？").arg(path)))
            return {};
        *overwrite = true;
    }
    // Remembered only once the file is settled, so a cancelled dialog or a refused overwrite
    // leaves the folder as it was.
    m_folder = QFileInfo(path).absolutePath();
    return path;
}

void RecordPage::chooseLog() {
    bool overwrite = false;
    const QString path = askForFile(tr("读数记录保存为"), u"kv4627s-readings-%1.csv"_s.arg(Stamp()),
                                    CsvFilter(), &overwrite);
    if (path.isEmpty())
        return;
    // The answer goes on to the log, so that without a yes an existing file is kept, even one that
    // appeared after askForFile() looked.
    if (!m_log->open(path,
                     overwrite ? ReadingLog::Existing::Overwrite : ReadingLog::Existing::Keep)) {
        m_messenger->warn(this, tr("无法写入读数记录：%1").arg(logProblem(path)));
        return;
    }
    // onPolled() needs the path later to explain a failed write; the row count starts again with
    // each log.
    m_logPath = path;
    m_logged = 0;
    m_chooseLog->setEnabled(false);
    m_stopLog->setEnabled(true);
    m_logState->setText(tr("正在记录到 %1").arg(QDir::toNativeSeparators(path)));
}

// An empty system detail stands for the one failure that is not the system's: the file exists and
// was to be kept.
QString RecordPage::logProblem(const QString& path) const {
    if (m_log->systemDetail().isEmpty())
        return tr("文件 %1 已存在，没有覆盖它").arg(QDir::toNativeSeparators(path));
    return ProblemText::forFile(path, m_log->systemDetail());
}

// Leaves m_logged as it is, because onPolled() still reports the count after calling this.
void RecordPage::stopLog() {
    m_log->close();
    m_chooseLog->setEnabled(true);
    m_stopLog->setEnabled(false);
    m_logState->setText(tr("记录已停止，共 %1 行。").arg(m_logged));
}

void RecordPage::onPolled(const PolledReading& reading) {
    if (!m_log->isOpen())
        return;
    if (!m_log->append(LogRowFor(reading, m_watch->target().port))) {
        // Read before stopLog() closes the log, since the reason comes from the log's own
        // systemDetail().
        const QString reason = logProblem(m_logPath);
        stopLog();
        // Replaces the text stopLog() has just set. The log is closed before the warning opens,
        // because a modal box keeps handling events: a poll that arrives meanwhile finds no open
        // log and cannot raise a second warning.
        m_logState->setText(tr("写入失败，记录已停止：%1").arg(reason));
        m_messenger->warn(
            this, tr("读数记录写入失败：%1\n已写入的 %2 行仍在文件中。请另选文件重新开始记录。")
                      .arg(reason)
                      .arg(m_logged));
        return;
    }
    // Counts only rows the log accepted, so the number shown leaves out the failed one.
    ++m_logged;
}

// Suggests the file now in the field and does not touch m_folder. A record still waiting is
// written to the new file at once.
void RecordPage::chooseCalibrationFile() {
    // Appending is what this file is for, so an existing file is welcome and not asked about.
    const QString path =
        m_messenger->saveFileName(this, tr("校准记录保存到"), calibrationFile(), CsvFilter());
    if (path.isEmpty())
        return;
    m_calibrationFile->setText(path);
    writePendingCalibration();
}

// The report becomes available whether or not the CSV takes the record.
void RecordPage::addCalibration(const CalibrationRecord& record) {
    m_lastCalibration = record;
    m_unwritten = record;
    m_report->setEnabled(true);
    writePendingCalibration();
}

// Does nothing without a waiting record, so choosing a file after a successful write does not
// append the same calibration twice.
void RecordPage::writePendingCalibration() {
    if (!m_unwritten)
        return;
    // The field is read at each attempt, so a path typed by hand counts as much as one from the
    // dialog.
    const QString path = calibrationFile();
    prepareDefaultFolder(QFileInfo(path).absolutePath());
    const QString detail = AppendCalibrationRecord(path, *m_unwritten);
    // An empty detail means success. On failure m_unwritten stays set, which
    // calibrationUnwritten() reports and the next choice of a file retries.
    if (!detail.isEmpty()) {
        const QString problem = ProblemText::forFile(path, detail);
        m_calibrationState->setText(tr("校准记录未保存：%1").arg(problem));
        m_messenger->warn(this,
                          tr("无法把校准记录写入 %1：%2\n请点“选择…”换一个文件，记录会写到那里。")
                              .arg(QDir::toNativeSeparators(path), problem));
        return;
    }
    m_unwritten.reset();
    // m_lastCalibration is the record just written, as addCalibration() sets both together.
    m_calibrationState->setText(
        tr("上次校准（%1，%2）已追加到 %3。")
            .arg(m_lastCalibration->finished.toString(u"yyyy-MM-dd HH:mm:ss"_s),
                 RecordTexts::result(*m_lastCalibration), QDir::toNativeSeparators(path)));
}

void RecordPage::saveReport() {
    if (!m_lastCalibration)
        return;
    bool overwrite = false;
    // Port /dev/ttyUSB0 and address 5 give kv4627s-calibration-ttyUSB0-5- and then the time the
    // calibration finished. As that is not the time of saving, a second save of the same
    // calibration suggests the same name.
    const QString name = u"kv4627s-calibration-%1-%2-%3.pdf"_s.arg(
        PortForFileName(m_lastCalibration->port), QString::number(m_lastCalibration->address),
        m_lastCalibration->finished.toString(u"yyyyMMdd-HHmmss"_s));
    const QString path = askForFile(tr("校准报告保存为"), name, tr("PDF 文件 (*.pdf)"), &overwrite);
    if (path.isEmpty())
        return;
    // The overwrite flag is not needed here: a path comes back only for a new file or after a yes.
    const QString detail = WriteCalibrationReport(path, *m_lastCalibration, AssistantTitle());
    if (!detail.isEmpty()) {
        m_messenger->warn(
            this, tr("无法写入报告 %1：%2")
                      .arg(QDir::toNativeSeparators(path), ProblemText::forFile(path, detail)));
        return;
    }
    // Added below the present text, so that the outcome of the CSV write stays in view.
    m_calibrationState->setText(m_calibrationState->text() + u'\n' +
                                tr("报告已保存：%1").arg(QDir::toNativeSeparators(path)));
}
