/*
 * Keeps the calibration history behind a database opened on first use, and writes the files of a
 * finished batch. The calls that touch the history go through ready() first, which opens the
 * database and builds the store and the remembered setup on it. When that fails, lookups come back
 * empty, remembering does nothing, save() returns false and the batch number is made from the
 * clock, with the reason left in m_problem. writeFiles() is static and needs none of this, so it
 * works without a history.
 */
#include "assistantwindow/chamberrecords.h"

#include "assistantwindow/assistanttitle.h"
#include "records/batchsummary.h"
#include "records/batchsummarypdf.h"
#include "records/certificate.h"
#include "records/historydatabase.h"
#include "records/historystore.h"

#include <QDateTime>
#include <QDir>

using namespace Qt::StringLiterals;

ChamberRecords::ChamberRecords(QString path) : m_path(std::move(path)) {}

// Defined here because the header only forward-declares HistoryDatabase and HistoryStore, and
// unique_ptr needs the complete types to delete them.
ChamberRecords::~ChamberRecords() {
    // The setup and the store were built on *m_database, so they go before it.
    m_setup.reset();
    m_store.reset();
    m_database.reset();
}

bool ChamberRecords::ready() {
    // An open that failed leaves m_database set but not open, hence both tests.
    if (m_database && m_database->isOpen())
        return true;
    // After a failed open the attempt is not repeated. A failed save sets m_problem too, but the
    // database is then still open, so the test above lets later calls through.
    if (!m_problem.isEmpty())
        return false;
    m_database = std::make_unique<HistoryDatabase>();
    if (!m_database->open(m_path)) {
        m_problem = tr("无法使用校准历史数据库 %1：%2")
                        .arg(QDir::toNativeSeparators(m_path), m_database->errorText());
        return false;
    }
    m_store = std::make_unique<HistoryStore>(*m_database);
    m_setup = std::make_unique<RememberedSetup>(*m_database);
    return true;
}

QString ChamberRecords::tag(const QString& line, int address) {
    if (!ready())
        return {};
    // A tag that is not remembered and a history that cannot be used both give an empty string.
    return m_setup->tag(line, address).value_or(QString());
}

void ChamberRecords::rememberTag(const QString& line, int address, const QString& tag) {
    // An empty tag is not stored, so it cannot replace one remembered earlier.
    if (ready() && !tag.isEmpty())
        m_setup->rememberTag({line, address, tag});
}

QList<ReferenceInstrument> ChamberRecords::references() {
    return ready() ? m_setup->references() : QList<ReferenceInstrument>{};
}

void ChamberRecords::rememberReference(const ReferenceInstrument& reference) {
    if (ready())
        m_setup->rememberReference(reference);
}

QString ChamberRecords::nextBatchNumber() {
    if (ready()) {
        const QString number = m_store->nextBatchNumber(QDate::currentDate());
        // An empty number from the store falls through to the clock as well; at 14:23:05 that
        // number ends in 142305.
        if (!number.isEmpty())
            return number;
    }
    return QDateTime::currentDateTime().toString(u"yyyyMMdd-hhmmss"_s);
}

bool ChamberRecords::save(const BatchRecord& record) {
    if (!ready())
        return false;
    if (m_store->save(record))
        return true;
    m_problem = tr("无法把批量校准写入历史数据库 %1：%2")
                    .arg(QDir::toNativeSeparators(m_path), m_store->errorText());
    return false;
}

QStringList ChamberRecords::writeFiles(const QString& folder, const BatchRecord& record,
                                       QStringList* failures) {
    QStringList written;
    const QString batchFolder = QDir(folder).filePath(record.batchNumber);
    // Without the folder no file is tried, and the caller gets this one failure. failures must not
    // be null.
    if (!QDir().mkpath(batchFolder)) {
        failures->append(tr("无法建立文件夹 %1。").arg(QDir::toNativeSeparators(batchFolder)));
        return written;
    }
    const QDir dir(batchFolder);
    // Taken once, so that the certificates and the PDF summary carry the same date even when the
    // writing runs past midnight.
    const QDate issued = QDate::currentDate();
    // The writers return an empty string on success and the reason otherwise. A failed file is
    // noted and the rest are still written.
    auto note = [&](const QString& path, const QString& problem) {
        if (problem.isEmpty())
            written << path;
        else
            failures->append(tr("%1：%2").arg(QDir::toNativeSeparators(path), problem));
    };
    // Every sensor of the load has its certificate number in the summary and the history, so
    // every one gets its certificate: one that could not be calibrated says why, with what
    // was measured of it.
    for (int i = 0; i < record.sensors.size(); ++i) {
        const QString path = dir.filePath(CertificateFileName(record, i));
        note(path, WriteCertificate(path, record, i, issued, AssistantTitle()));
    }
    const QString base = dir.filePath(tr("批量校准汇总 %1").arg(record.batchNumber));
    note(base + u".pdf"_s,
         WriteBatchSummaryPdf(base + u".pdf"_s, record, issued, AssistantTitle()));
    note(base + u".csv"_s, WriteBatchSummaryCsv(base + u".csv"_s, record));
    return written;
}
