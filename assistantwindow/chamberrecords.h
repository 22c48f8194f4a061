#pragma once

#include "calibration/batchrecord.h"
#include "records/rememberedsetup.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>

class HistoryDatabase;
class HistoryStore;

// What the chamber-load step keeps: each snapshot of a run in the history database as it
// happens (the database made on first use), the tags and reference instruments remembered
// from one load to the next, and at the end a certificate per calibrated sensor with the
// batch summary in a folder of the batch. A history that cannot be written is said once and
// the run goes on.
class ChamberRecords {
    Q_DECLARE_TR_FUNCTIONS(ChamberRecords)

public:
    // path: the history file (DefaultHistoryPath() unless a test says otherwise).
    explicit ChamberRecords(QString path);
    ~ChamberRecords();

    QString path() const { return m_path; }
    // Empty while the history can be used, else why not (in the window's language).
    QString problem() const { return m_problem; }

    QString tag(const QString& line, int address);
    void rememberTag(const QString& line, int address, const QString& tag);
    QList<ReferenceInstrument> references();
    void rememberReference(const ReferenceInstrument& reference);
    // The next batch number of the day from the history, or one made of the time when the
    // history cannot be used.
    QString nextBatchNumber();
    // False when it could not be saved (problem() says why).
    bool save(const BatchRecord& record);

    // Writes the certificates of the calibrated sensors and the summary (PDF and CSV) into
    // folder/batchNumber; returns the files written, and the reasons of those not in
    // failures.
    static QStringList writeFiles(const QString& folder, const BatchRecord& record,
                                  QStringList* failures);

private:
    bool ready();

    QString m_path;
    QString m_problem;
    std::unique_ptr<HistoryDatabase> m_database;
    std::unique_ptr<HistoryStore> m_store;
    std::unique_ptr<RememberedSetup> m_setup;
};
