#include "assistantwindow/hexlog.h"

#include <QTime>

using namespace Qt::StringLiterals;

HexLog::HexLog(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setMaximumBlockCount(5000);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(u"monospace"_s);
    mono.setStyleHint(QFont::Monospace);
    setFont(mono);
    setAccessibleName(tr("收发报文"));
}

void HexLog::addSent(const QString& port, const QByteArray& bytes) {
    add(port, u"→"_s, bytes);
}

void HexLog::addReceived(const QString& port, const QByteArray& bytes) {
    add(port, u"←"_s, bytes);
}

void HexLog::add(const QString& port, const QString& arrow, const QByteArray& bytes) {
    appendPlainText(QTime::currentTime().toString(u"HH:mm:ss.zzz"_s) + u' ' + port + u' ' + arrow +
                    u' ' + QString::fromLatin1(bytes.toHex(' ').toUpper()));
}
