#pragma once

#include <QByteArray>
#include <QString>

// "01 03 0A" -> bytes; blanks are skipped.
inline QByteArray HexBytes(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

// Bytes as "01 03 0A", so that a failing comparison shows the frame.
inline QString HexOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
