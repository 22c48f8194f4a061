#pragma once

#include "window/exchange.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class CommControl;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class ToolkitTimer;

enum class MessageKind {
    Notice,     // text, OK, no icon, the application's title
    OpenFailed, // warning icon, title "出错提示"
};

// The window as its handlers see it: the designed controls under their design names, the
// serial control, and the run-time state the window owns. MainWindow creates the controls
// and fills this in; handlers in serial/ and window/ take it by reference.
struct FrmMain {
    QWidget* frmMain = nullptr;

    // Serial port settings
    QComboBox* Combo1 = nullptr;     // port list COM1..COM25
    QComboBox* Combo2 = nullptr;     // baud rates
    QComboBox* Combo3 = nullptr;     // parity, display only
    QComboBox* Combo4 = nullptr;     // data bits, display only
    QComboBox* Combo5 = nullptr;     // stop bits, display only
    QPushButton* cmdCom = nullptr;   // open
    QPushButton* Command1 = nullptr; // close
    QPlainTextEdit* txtCommand = nullptr;
    QPlainTextEdit* txtState = nullptr;
    QLabel* lblErrCounter = nullptr; // event count
    QLabel* lblCounter = nullptr;    // poll count

    // Status indicator: three images stacked in Picture2; the one in front shows.
    QWidget* Picture2 = nullptr;
    QLabel* imgConnected = nullptr;
    QLabel* ImgYellow = nullptr;
    QLabel* imgNotConnected = nullptr;

    // Modbus settings
    QLineEdit* txtStationID = nullptr;
    QLineEdit* txtFunID = nullptr;
    QLineEdit* txtStartID = nullptr;
    QLineEdit* txtDataLength = nullptr;

    // Device address tools
    std::array<QLineEdit*, 2> txtSetID{};
    QPushButton* cmdChangeID = nullptr;
    QPushButton* cmdReadAdd = nullptr;

    // Value rows and polling
    std::array<QLineEdit*, 8> txtValue{};
    std::array<QPushButton*, 6> cmdSet{};
    QLineEdit* txtTimerSet = nullptr;
    QPushButton* comDoOnce = nullptr;
    QPushButton* cmdOneM = nullptr;
    QPushButton* cmdStopOnce = nullptr;
    ToolkitTimer* Timer2 = nullptr;

    CommControl* MSComm1 = nullptr;

    // Shows a modal message and returns once it is answered. Tests put a recorder here.
    std::function<void(const QString& text, MessageKind kind)> MsgBox;

    // Run-time state
    std::int16_t CommNum = 0;
    std::int16_t CommRate = 0;
    bool LinkReady = false;
    std::int16_t ReplyMode = 0;
    std::int16_t ReplyThreshold = 0;
    QString SentText;
    Exchange LastExchange; // the frames behind the received box's diagnosis
    std::int32_t EventCount = 0;
    bool MessageOpen = false; // a message box is open: poll ticks are dropped meanwhile
};

// Every handler shows its messages through here, so the poll timer can tell that a box is
// open and must not stack another one on top of it.
inline void ShowMessage(FrmMain& f, const QString& text, MessageKind kind = MessageKind::Notice) {
    const bool outermost = !f.MessageOpen;
    f.MessageOpen = true;
    f.MsgBox(text, kind);
    if (outermost)
        f.MessageOpen = false;
}
