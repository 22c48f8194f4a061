#pragma once

#include "tests/support/fakecommcontrol.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"
#include "window/statusimages.h"

#include <QLabel>
#include <QList>
#include <QString>

struct RecordedMessage {
    QString text;
    MessageKind kind;
    bool operator==(const RecordedMessage&) const = default;
};

// The real window over a fake serial control, with every message box recorded instead of
// shown. onMessage, when set, runs while the "box" is open (to model an operator who takes
// a while to press OK).
class WindowFixture {
public:
    FakeCommControl port;
    MainWindow window{port};
    FrmMain& f = window.form();
    QList<RecordedMessage> messages;
    std::function<void()> onMessage;

    WindowFixture() {
        f.MsgBox = [this](const QString& text, MessageKind kind) {
            messages.append({text, kind});
            if (onMessage)
                onMessage();
        };
    }

    // Start-up with port 1 free, then a clean operation log.
    void loadWithPortOpen() {
        window.load();
        port.log.clear();
    }

    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& m : messages)
            texts.append(m.text);
        return texts;
    }

    QString frontImage() const {
        const QLabel* front = FrontImage(f);
        return front ? front->objectName() : QString();
    }
};
