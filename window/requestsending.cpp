#include "window/requestsending.h"

#include "serial/commcontrol.h"
#include "window/frmmain.h"

#include <QLabel>

void ResetPortInput(CommControl& port) {
    port.setInBufferCount(0);
    port.setInputLen(0);
    port.setInputMode(1);
    port.setRThreshold(0);
}

void SendIfOpen(FrmMain& f, const QByteArray& bytes) {
    if (f.MSComm1->portOpen().value_or(false)) {
        f.imgConnected->raise();
        if (!f.MSComm1->output(bytes))
            f.imgNotConnected->raise();
    } else {
        f.imgNotConnected->raise();
    }
}
