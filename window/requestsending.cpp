#include "window/requestsending.h"

#include "codec/hextext.h"
#include "codec/requests.h"
#include "serial/commcontrol.h"
#include "serial/exchange.h"
#include "window/frmmain.h"
#include "window/replyannouncement.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace {

void ResetPortInput(CommControl& port) {
    port.setInBufferCount(0);
    port.setInputLen(0);
    port.setInputMode(1);
    port.setRThreshold(0);
}

// Only a request that reached the line is waiting for a reply.
bool Write(FrmMain& f, const QByteArray& bytes) {
    if (!f.MSComm1->output(bytes)) {
        RecordUnsent(f.LastExchange, Exchange::Fate::WriteFailed);
        return false;
    }
    RecordRequest(f.LastExchange, bytes);
    return true;
}

} // namespace

void SendRequest(FrmMain& f, const RequestFrame& request, SendOrder order) {
    CommControl& port = *f.MSComm1;
    const bool lineFirst = order == SendOrder::LineFirst;

    f.ReplyMode = request.ReplyMode;
    f.SentText.clear();
    if (!lineFirst)
        f.txtState->clear();

    ResetPortInput(port);
    f.SentText = FormatSentText(request.Bytes);
    port.setRThreshold(request.Threshold);

    if (lineFirst) {
        Write(f, request.Bytes);
        return;
    }

    f.txtCommand->setPlainText(f.SentText);
    if (port.portOpen().value_or(false)) {
        f.imgConnected->raise();
        if (!Write(f, request.Bytes))
            f.imgNotConnected->raise();
    } else {
        RecordUnsent(f.LastExchange, Exchange::Fate::PortClosed);
        f.imgNotConnected->raise();
    }
    AnnounceReplyChange(f.txtState);
}
