#include "window/requestsending.h"

#include "codec/hextext.h"
#include "codec/requests.h"
#include "serial/commcontrol.h"
#include "window/exchange.h"
#include "window/frmmain.h"

#include <QLabel>
#include <QPlainTextEdit>

void ReadyPortForReply(FrmMain& f, const RequestFrame& request) {
    CommControl& port = *f.MSComm1;
    f.ReplyMode = request.ReplyMode;
    f.SentText.clear();
    port.setInBufferCount(0);
    port.setInputLen(0);
    port.setInputMode(1);
    port.setRThreshold(0);
    f.SentText = FormatSentText(request.Bytes);
    port.setRThreshold(request.Threshold);
}

// Only a request that reached the line is waiting for a reply.
bool WriteRequest(FrmMain& f, const QByteArray& bytes) {
    if (!f.MSComm1->output(bytes)) {
        RecordUnsent(f.LastExchange, Exchange::Fate::WriteFailed);
        return false;
    }
    RecordRequest(f.LastExchange, bytes);
    return true;
}

void SendShownRequest(FrmMain& f, const RequestFrame& request) {
    ReadyPortForReply(f, request);
    f.txtCommand->setPlainText(f.SentText);
    if (f.MSComm1->portOpen().value_or(false)) {
        f.imgConnected->raise();
        if (!WriteRequest(f, request.Bytes))
            f.imgNotConnected->raise();
    } else {
        RecordUnsent(f.LastExchange, Exchange::Fate::PortClosed);
        f.imgNotConnected->raise();
    }
    // Emptied once the request's fate is recorded, so that what the box then tells a screen
    // reader speaks of this request.
    f.txtState->clear();
}
