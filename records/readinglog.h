#pragma once

#include "sensorlink/poller.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>

// One row of the reading log.
struct LogRow {
    QDateTime time;
    QString port;
    PolledReading reading;
};

// The header row and one data row, each without the line end. Numbers with '.' and fields
// separated by ',' whatever the locale; the value fields are empty when there is no reading.
QString ReadingLogHeader();
QString ReadingLogLine(const LogRow& row);

// The reading log as a CSV file (or standard output). Every row is handed to the operating
// system as it is added, so a crash of the program loses nothing already logged.
class ReadingLog : public QObject {
    Q_OBJECT

public:
    enum class Existing { Keep, Overwrite };

    explicit ReadingLog(QObject* parent = nullptr);
    ~ReadingLog() override;

    // Creates path and writes the header; "-" writes to standard output. An existing file is
    // refused unless `existing` is Overwrite. On failure false, and errorText() says why.
    bool open(const QString& path, Existing existing = Existing::Keep);
    // False once writing has failed (disk full, file gone); errorText() says why.
    bool append(const LogRow& row);
    void flush();
    void close();
    bool isOpen() const { return m_file != nullptr; }
    QString errorText() const { return m_errorText; }
    // The operating system's own words for the last failure; empty when an existing file was
    // refused.
    QString systemDetail() const { return m_systemDetail; }

private:
    bool write(const QString& line);

    std::unique_ptr<QFile> m_file;
    QString m_path;
    QString m_errorText;
    QString m_systemDetail;
};
