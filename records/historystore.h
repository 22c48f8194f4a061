#pragma once

#include "calibration/batchrecord.h"
#include "calibration/calibrationrecord.h"

#include <QDate>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class HistoryDatabase;

// The runs in the history: each chamber-load as a whole snapshot, saved again after every
// step under its batch number, and single-sensor runs with their tag.
class HistoryStore {
public:
    explicit HistoryStore(HistoryDatabase& database);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Brings the history's copy of the record to this step in one transaction, replacing what
    // an earlier step saved under the same batch number; each sensor without a certificate
    // number gets CertificateNumberOf(record, index). Also remembers each sensor's tag on the
    // record's line. A step writes only what changed since this store's last step of the same
    // run: the rows that differ, and of a trace that only grew its new readings.
    bool save(const BatchRecord& record);
    // A run of one sensor alone on the line; tag may be empty. Saved again (after the write,
    // after the verdict) it replaces itself: a run is known by its port, address and start.
    bool save(const CalibrationRecord& record, const QString& tag);

    std::optional<BatchRecord> loadBatch(const QString& batchNumber);
    // Every batch number in the history, oldest first.
    QStringList batchNumbers();

    // The next batch number of the day, "yyyyMMdd-nn", counted in the history so that no two
    // loads share one; empty on a write error.
    QString nextBatchNumber(const QDate& day);

    QString errorText() const { return m_error; }

    // What this store last committed of the chamber-load it saves (the writing code's own).
    struct WrittenSensor;
    struct WrittenRun;

private:
    bool fail(const QString& text);
    // fail(), and what this store last wrote is no longer taken for what the file holds.
    bool failWrite(const QString& text);

    HistoryDatabase& m_database;
    QString m_error;
    std::unique_ptr<WrittenRun> m_written;
};
