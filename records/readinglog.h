#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <memory>
#include <optional>

// One row of the reading log: one poll of one sensor and how it ended.
struct ReadingLogRow {
    // Registers 0..3 as the sensor gave them, in hundredths, signed.
    struct Values {
        int temperature = 0;
        int humidity = 0;
        int temperatureOffset = 0;
        int humidityOffset = 0;
    };

    QDateTime time; // when the request went out
    QString port;   // as the technician named it
    int baud = 0;
    int address = 0;
    std::optional<Values> values; // none when the sensor gave no clean reply
    QString status;               // "ok", "no reply", "CRC error", "exception 2", "garbled"
};

// The header row and one data row, each without the line end. Numbers with '.' and fields
// separated by ',' whatever the locale; the value fields are empty when there is no reading.
QString ReadingLogHeader();
QString ReadingLogLine(const ReadingLogRow& row);

// The reading log as a CSV file (or standard output). Every row is handed to the operating
// system as it is added, so a crash of the program loses nothing already logged; a row the
// file cannot take whole (a full disk) is taken back, so the rows before it stay and no torn
// row follows them.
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
    bool append(const ReadingLogRow& row);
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
