#include "window/addresstools.h"

#include "codec/hextext.h"
#include "codec/numbers.h"
#include "codec/requests.h"
#include "serial/commcontrol.h"
#include "window/frmmain.h"
#include "window/requestsending.h"

#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

// The request's sent text goes into txtCommand and out on the port if it is open; the
// reply is read once six bytes wait, its address byte under the request's reply mode.
void SendAddressRequest(FrmMain& f, const RequestFrame& request) {
    f.ReplyMode = request.ReplyMode;
    f.txtState->clear();
    f.SentText.clear();

    CommControl& port = *f.MSComm1;
    ResetPortInput(port);
    f.SentText = FormatSentText(request.Bytes);
    port.setRThreshold(request.Threshold);
    f.txtCommand->setPlainText(f.SentText);

    SendIfOpen(f, request.Bytes);
}

// The first reason to refuse the two addresses, as its message; empty when they may be sent.
QString AddressProblem(const QString& presentText, const QString& targetText) {
    if (!IsNumeric(presentText))
        return u"你输入的原设备地址格式有误!"_s;
    if (!IsNumeric(targetText))
        return u"你输入的目标设备地址格式有误!"_s;

    const double p = WholeValue(TextToNumber(presentText).value_or(0.0));
    const double t = WholeValue(TextToNumber(targetText).value_or(0.0));
    if (p == 0 || t == 0)
        return u"请指定正确的设备地址，正确值范围为1-250"_s;
    if (t > 250)
        return u"请指定正确的设备地址，正确值范围为1-250!"_s;
    // Each address fills one byte of the request: anything else would change the wrong
    // device or write a wrong address.
    if (p < 0 || p > 255 || t < 0)
        return u"请指定正确的设备地址，正确值范围为1-250"_s;
    return {};
}

} // namespace

void cmdReadAdd_Click(FrmMain& f) {
    SendAddressRequest(f, BuildAddressQuery());
}

void cmdChangeID_Click(FrmMain& f) {
    const QString presentText = f.txtSetID[0]->text();
    const QString targetText = f.txtSetID[1]->text();

    if (const QString problem = AddressProblem(presentText, targetText); !problem.isEmpty()) {
        ShowMessage(f, problem);
        return;
    }

    const auto p = static_cast<int>(WholeValue(TextToNumber(presentText).value_or(0.0)));
    const auto t = static_cast<int>(WholeValue(TextToNumber(targetText).value_or(0.0)));
    SendAddressRequest(f, BuildAddressChange(p, t));
}
