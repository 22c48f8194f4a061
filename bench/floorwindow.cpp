/*
 * Builds labels and text boxes in one of two styles, then updates them in two steps per timer
 * tick: the request's side at once, the reply's side 15 ms later. The widgets and the tick timer
 * are children of m_window and go with it.
 */
#include "bench/floorwindow.h"

#include "window/bytebox.h"
#include "window/statusimages.h"

#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// The reply comes about this long after its request at 19200 baud.
constexpr int kReplyAfterMs = 15;

} // namespace

FloorWindow::FloorWindow(FloorWidgets widgets) {
    const bool likeTheWindow = widgets == FloorWidgets::LikeTheWindow;
    m_window.resize(607, 454);
    m_busy = new QLabel(&m_window);
    m_connected = new QLabel(&m_window);
    // Both lamps get the same rectangle, so raising one covers the other; that is how a cycle
    // switches the lamp that shows.
    for (QLabel* lamp : {m_busy, m_connected})
        lamp->setGeometry(64, 144, 16, 16);
    if (likeTheWindow) {
        m_busy->setPixmap(QPixmap::fromImage(StatusLampImage(StatusLamp::Busy)));
        m_connected->setPixmap(QPixmap::fromImage(StatusLampImage(StatusLamp::Connected)));
        for (QLabel* lamp : {m_busy, m_connected})
            lamp->setAutoFillBackground(true);
    } else {
        m_busy->setStyleSheet(u"background: #FAEE02"_s);
        m_connected->setStyleSheet(u"background: #28FA02"_s);
    }
    m_polls = new QLabel(u"0"_s, &m_window);
    m_polls->setGeometry(96, 344, 65, 17);
    m_events = new QLabel(u"0"_s, &m_window);
    m_events->setGeometry(16, 344, 65, 17);
    m_sent = likeTheWindow ? new ByteBox(&m_window) : new QPlainTextEdit(&m_window);
    m_sent->setGeometry(16, 232, 145, 29);
    m_received = likeTheWindow ? new ByteBox(&m_window) : new QPlainTextEdit(&m_window);
    m_received->setGeometry(16, 280, 145, 33);
}

void FloorWindow::start(int intervalMs, std::function<void(int cycle)> onCycle) {
    m_onCycle = std::move(onCycle);
    m_window.show();
    auto* tick = new QTimer(&m_window);
    // Qt's default coarse timer may be off by about 5 %, 2.5 ms in a 50 ms cycle.
    tick->setTimerType(Qt::PreciseTimer);
    QObject::connect(tick, &QTimer::timeout, &m_window, [this] { cycle(); });
    tick->start(intervalMs);
}

void FloorWindow::cycle() {
    ++m_cycles;
    if (m_onCycle)
        m_onCycle(m_cycles);
    m_busy->raise();
    m_polls->setText(QString::number(m_cycles));
    m_received->clear();
    m_sent->setPlainText(u"01 03 00 00 00 05 85 C9 00 "_s);
    // n is a copy because m_cycles may have moved on by then: at an interval below 15 ms the next
    // cycle begins before this reply is shown.
    QTimer::singleShot(kReplyAfterMs, &m_window, [this, n = m_cycles] {
        m_received->setPlainText(u" 01 03 0A 09 C4 17 70 00 00 00 00 25 80 EC 48"_s);
        m_events->setText(QString::number(n));
        m_connected->raise();
    });
}
