#include "records/readinglog.h"

#include "records/csvtext.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdio>

QString ReadingLogHeader() {
    return QStringLiteral("time,port,baud,address,temperature,humidity,temperature offset,"
                          "humidity offset,status");
}

QString ReadingLogLine(const LogRow& row) {
    QStringList fields;
    fields << IsoTimeWithOffset(row.reading.time) << CsvField(row.port)
           << QString::number(row.reading.baud) << QString::number(row.reading.address);
    if (const auto& r = row.reading.reading) {
        fields << HundredthsText(r->temperature) << HundredthsText(r->humidity)
               << HundredthsText(r->temperatureOffset) << HundredthsText(r->humidityOffset);
    } else {
        fields << QString() << QString() << QString() << QString();
    }
    fields << OutcomeText(row.reading.verdict.outcome, row.reading.verdict.exceptionCode);
    return fields.join(QLatin1Char(','));
}

ReadingLog::ReadingLog(QObject* parent) : QObject(parent) {}

ReadingLog::~ReadingLog() {
    close();
}

bool ReadingLog::open(const QString& path, Existing existing) {
    close();
    m_errorText.clear();
    m_systemDetail.clear();
    m_path = path;
    auto file = std::make_unique<QFile>();
    bool opened = false;
    if (path == QLatin1String("-")) {
        opened = file->open(stdout, QIODevice::WriteOnly | QIODevice::Text);
    } else {
        file->setFileName(path);
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text;
        // NewOnly makes "does it exist" and "create it" one step, so no other program can
        // slip a file in between.
        mode |= existing == Existing::Keep ? QIODevice::NewOnly : QIODevice::Truncate;
        if (existing == Existing::Keep && QFileInfo::exists(path)) {
            m_errorText = QStringLiteral("%1: the file exists; it is not overwritten").arg(path);
            return false;
        }
        opened = file->open(mode);
    }
    if (!opened) {
        m_systemDetail = file->errorString();
        m_errorText = QStringLiteral("%1: cannot write (%2)").arg(path, m_systemDetail);
        return false;
    }
    m_file = std::move(file);
    return write(ReadingLogHeader());
}

bool ReadingLog::append(const LogRow& row) {
    if (!m_file)
        return false;
    return write(ReadingLogLine(row));
}

bool ReadingLog::write(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    // Flushed row by row: a crash of the program, or a pulled cable that ends it, loses
    // nothing already logged.
    if (m_file->write(bytes) != bytes.size() || !m_file->flush()) {
        m_systemDetail = m_file->errorString();
        m_errorText =
            QStringLiteral("%1: cannot write (%2)")
                .arg(m_path == QLatin1String("-") ? QStringLiteral("standard output") : m_path,
                     m_file->errorString());
        return false;
    }
    return true;
}

void ReadingLog::flush() {
    if (m_file)
        m_file->flush();
}

void ReadingLog::close() {
    if (!m_file)
        return;
    m_file->flush();
    m_file->close();
    m_file.reset();
}
