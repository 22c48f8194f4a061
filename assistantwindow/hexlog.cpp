#include "assistantwindow/hexlog.h"

#include <QFontDatabase>
#include <QTime>

using namespace Qt::StringLiterals;

namespace {

// About eight minutes of frames at 1 s, or a whole sweep of one port. The document keeps
// removed lines' text until they pile up; a log much longer than this keeps that text in
// blocks of its own, and the memory of a long watch swings by a megabyte and more.
constexpr int kKeptLines = 1000;

// A request and its reply come a few milliseconds apart, and a sweep sends hundreds of frames
// a second. Lines added together cost one layout and one repaint of the log; a line a tenth
// of a second late is not late for the eye.
constexpr int kGatherMs = 100;

} // namespace

HexLog::HexLog(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setMaximumBlockCount(kKeptLines);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The desktop's fixed-pitch face (Courier New on Windows), so that the bytes of frames
    // line up in columns: "monospace" is a name only fontconfig knows, and under Wine it came
    // out as a proportional face.
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setAccessibleName(tr("收发报文"));
    m_gathering.setSingleShot(true);
    m_gathering.setInterval(kGatherMs);
    connect(&m_gathering, &QTimer::timeout, this, &HexLog::showGathered);
}

void HexLog::addSent(const QString& port, const QByteArray& bytes) {
    add(port, u"→"_s, bytes);
}

void HexLog::addReceived(const QString& port, const QByteArray& bytes) {
    add(port, u"←"_s, bytes);
}

void HexLog::add(const QString& port, const QString& arrow, const QByteArray& bytes) {
    m_gathered.append(QTime::currentTime().toString(u"HH:mm:ss.zzz"_s) + u' ' + port + u' ' +
                      arrow + u' ' + QString::fromLatin1(bytes.toHex(' ').toUpper()));
    if (!m_gathering.isActive())
        m_gathering.start();
}

void HexLog::showGathered() {
    appendPlainText(m_gathered.join(u'\n'));
    m_gathered.clear();
}
