#pragma once

// The real window on the real serial control, talking over a pseudo-terminal to the
// simulated sensor, with message boxes recorded instead of shown. Shared by the end-to-end
// and fault-survival tests.

#include "serial/qtcommcontrol.h"
#include "tests/assistant_support/simsensor.h"
#include "tests/support/messagerecorder.h"
#include "tests/support/operatorsession.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"
#include "window/statusimages.h"
#include "window/toolkittimer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <optional>

#include <termios.h>
#include <unistd.h>

namespace live {

// The reply of the steady sensor (25.00 °C, 60.00 %Rh, no offsets, 9600 baud) to the poll
// that the start-up fields give, and that poll itself.
inline const QString kStartupPollSent = QStringLiteral("01 03 00 00 00 05 85 C9 00 ");
inline const QString kStartupPollRx = QStringLiteral("rx 01 03 00 00 00 05 85 C9 00");
inline const QString kSteadyReplyText =
    QStringLiteral(" 01 03 0A 09 C4 17 70 00 00 00 00 25 80 BC 41");

// Modbus CRC-16, written out here so that the expected frames do not come from the codec
// under test.
inline QByteArray WithCrc(QByteArray frame) {
    quint16 crc = 0xFFFF;
    for (const char c : std::as_const(frame)) {
        crc ^= static_cast<quint8>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<quint16>((crc >> 1) ^ 0xA001) : static_cast<quint16>(crc >> 1);
    }
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
    return frame;
}

// "AA BB" as the sim logs a burst, and "AA BB " as the sent-data box shows it.
inline QString Spaced(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
inline QString SentText(const QByteArray& bytes) {
    return Spaced(bytes) + QLatin1Char(' ');
}

// Window, serial control and sensor for one test. The control is declared before the
// window, which must not outlive it.
class LiveWindow : public MessageRecorder {
public:
    SimSensor sensor{QStringLiteral(KV_SIM_PATH)};
    std::unique_ptr<QtCommControl> port;
    std::unique_ptr<MainWindow> window;

    FrmMain& f() { return window->form(); }

    // Starts the sensor, maps COM1 to its pty and builds the window, without start-up.
    bool create(const QStringList& simArgs) {
        if (!sensor.start(simArgs))
            return false;
        qputenv("KV4627S_COM1", sensor.port().toLocal8Bit());
        port = std::make_unique<QtCommControl>();
        window = std::make_unique<MainWindow>(*port);
        recordMessagesOf(f());
        return true;
    }

    // Start-up, then the window on screen as the operator sees it.
    bool loadAndShow() {
        window->load();
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    bool start(const QStringList& simArgs = {QStringLiteral("--steady")}) {
        return create(simArgs) && loadAndShow();
    }

    ~LiveWindow() {
        window.reset();
        port.reset();
        sensor.stop();
        qunsetenv("KV4627S_COM1");
    }

    QString frontImage() const { return FrontImageName(window->form()); }

    bool portOpen() const { return port->portOpen().value_or(false); }

    QStringList rows() { return RowTexts(f()); }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    void type(QLineEdit* field, const QString& text) { TypeOver(field, text); }

    // The baud rate of the tool's open port as the terminal driver has it, read from the
    // tool's own descriptor of the pty; nullopt if the port is not open.
    std::optional<int> lineBaud() const {
        const QString target = QFileInfo(sensor.port()).canonicalFilePath();
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString link = QFile::symLinkTarget(fds.filePath(name));
            if (link != target)
                continue;
            termios tio{};
            if (tcgetattr(name.toInt(), &tio) != 0)
                continue;
            switch (cfgetospeed(&tio)) {
            case B2400: return 2400;
            case B4800: return 4800;
            case B9600: return 9600;
            case B19200: return 19200;
            default: return 0;
            }
        }
        return std::nullopt;
    }
};

// Reads a "VmRSS:   1234 kB" style line of /proc/self/status, in kB.
inline qint64 ProcStatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Waits until a label's text has stayed the same for quietMs, or limitMs has passed.
// Returns whether it went quiet.
inline bool WaitUntilQuiet(const QLabel* label, int quietMs, int limitMs) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer still;
    still.start();
    QString last = label->text();
    while (total.elapsed() < limitMs) {
        QTest::qWait(50);
        if (label->text() != last) {
            last = label->text();
            still.restart();
        } else if (still.elapsed() >= quietMs) {
            return true;
        }
    }
    return false;
}

} // namespace live
