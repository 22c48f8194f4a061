#include "window/receiveevent.h"

#include "codec/reply.h"
#include "serial/commcontrol.h"
#include "window/exchange.h"
#include "window/frmmain.h"
#include "window/showtext.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <limits>

void MSComm1_OnComm(FrmMain& f) {
    CommControl& port = *f.MSComm1;

    // Every event counts, whatever its kind; the poll compares this count with its own.
    if (f.EventCount < std::numeric_limits<std::int32_t>::max())
        ++f.EventCount;
    f.lblErrCounter->setText(QString::number(f.EventCount));

    if (const auto kind = port.commEvent(); kind && *kind != CommControl::kCommEventReceive)
        return;

    // Whatever is waiting is taken as the reply to the last request: the sensor's address,
    // function code and CRC are not checked, so a technician sees exactly what came back.
    const QByteArray reply = port.input().value_or(QByteArray());
    port.setInBufferCount(0);
    RecordReply(f.LastExchange, reply);

    const DecodedReply d = DecodeReply(reply, f.ReplyMode, f.txtStartID->text());
    ShowText(f.txtState, d.ReceivedText);
    for (const auto& [row, text] : d.RowTexts) {
        if (row >= 0 && row <= 4)
            ShowText(f.txtValue[static_cast<std::size_t>(row)], text);
    }
    if (d.AddressText) {
        ShowText(f.txtSetID[0], *d.AddressText);
        ShowText(f.txtStationID, *d.AddressText);
    }

    f.imgConnected->raise();
}
