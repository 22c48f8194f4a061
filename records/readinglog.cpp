#include "records/readinglog.h"

#include "records/csvtext.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdio>

QString ReadingLogHeader() {
    return QStringLiteral("time,port,baud,address,temperature,humidity,temperature offset,"
                          "humidity offset,status");
}

QString ReadingLogLine(const ReadingLogRow& row) {
    QStringList fields;
    fields << IsoTimeWithOffset(row.time) << CsvField(row.port) << QString::number(row.baud)
           << QString::number(row.address);
    if (const auto& v = row.values) {
        for (int hundredths :
             {v->temperature, v->humidity, v->temperatureOffset, v->humidityOffset})
            fields << CsvNumber(hundredths / 100.0);
    } else {
        fields << QString() << QString() << QString() << QString();
    }
    fields << CsvField(row.status);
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
        // Unbuffered: each row goes to the operating system in one write, so a row the disk
        // took only in part is known at once and can be taken back.
        QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered;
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

bool ReadingLog::append(const ReadingLogRow& row) {
    if (!m_file)
        return false;
    return write(ReadingLogLine(row));
}

bool ReadingLog::write(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    const bool toFile = m_path != QLatin1String("-");
    const qint64 before = toFile ? m_file->size() : 0;
    // Flushed row by row: a crash of the program, or a pulled cable that ends it, loses
    // nothing already logged.
    const qint64 written = m_file->write(bytes);
    if (written == bytes.size() && m_file->flush())
        return true;
    // A short write sets no error; the rest of the row, tried once more, fails with the
    // system's reason (disk full, file too large).
    if (written > 0 && written < bytes.size())
        m_file->write(bytes.mid(written));
    m_systemDetail = m_file->errorString();
    m_errorText = QStringLiteral("%1: cannot write (%2)")
                      .arg(toFile ? m_path : QStringLiteral("standard output"), m_systemDetail);
    // The torn row out again, so that the file ends with the last whole row.
    if (toFile && written != 0)
        m_file->resize(before);
    return false;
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
