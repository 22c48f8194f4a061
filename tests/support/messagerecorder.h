#pragma once

#include "window/frmmain.h"
#include "window/statusimages.h"

#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct RecordedMessage {
    QString text;
    MessageKind kind;
    bool operator==(const RecordedMessage&) const = default;
};

// Stands in for the window's message boxes in tests: every message is recorded instead of
// shown. onMessage, when set, runs while the "box" is open (an operator who takes a while
// to press OK).
class MessageRecorder {
public:
    QList<RecordedMessage> messages;
    std::function<void()> onMessage;

    void recordMessagesOf(FrmMain& f) {
        f.MsgBox = [this](const QString& text, MessageKind kind) {
            messages.append({text, kind});
            if (onMessage)
                onMessage();
        };
    }

    QStringList messageTexts() const {
        QStringList texts;
        for (const auto& m : messages)
            texts.append(m.text);
        return texts;
    }
};

// The design name of the indicator image in front, the one the operator sees.
inline QString FrontImageName(const FrmMain& f) {
    const QLabel* front = FrontImage(f);
    return front ? front->objectName() : QString();
}
