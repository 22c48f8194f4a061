// kv-startup-probe: starts the tool exactly as its entry does and reports, once the window
// is on screen and painted, the CLOCK_MONOTONIC time and the memory then; then it exits.
// The bench notes the time before it starts the probe, so the difference is the start-up
// time from exec to the window shown.

#include "bench/processclock.h"
#include "serial/qtcommcontrol.h"
#include "window/applicationidentity.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Waits for the window's first paint; the report runs once that paint has finished.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget& window) : m_window(window) {}

    void report(bool painted) {
        if (m_reported)
            return;
        const QWindow* handle = m_window.windowHandle();
        if (painted && !(handle && handle->isExposed())) {
            m_seen = false; // painted before exposure: wait for the next paint
            return;
        }
        m_reported = true;
        const std::int64_t now = MonotonicNs();
        std::printf("shown_ns=%lld rss_kb=%lld hwm_kb=%lld painted=%d\n",
                    static_cast<long long>(now), static_cast<long long>(StatusKb("VmRSS")),
                    static_cast<long long>(StatusKb("VmHWM")), painted ? 1 : 0);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QMetaObject::invokeMethod(
                this, [this] { report(true); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_seen = false;
    bool m_reported = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetApplicationIdentity();

    QtCommControl port;
    MainWindow window(port);
    window.load();

    FirstPaint watch(window);
    window.installEventFilter(&watch);
    // Should no paint ever come, report what there is rather than hang the bench.
    QTimer::singleShot(10'000, &watch, [&watch] { watch.report(false); });

    window.show();
    return QApplication::exec();
}
