#include "window/addresstools.h"

#include "codec/numbers.h"
#include "codec/requests.h"
#include "window/frmmain.h"
#include "window/requestsending.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

// Both requests are answered once six bytes wait, the address byte read under the request's
// reply mode.
void cmdReadAdd_Click(FrmMain& f) {
    SendShownRequest(f, BuildAddressQuery());
}

void cmdChangeID_Click(FrmMain& f) {
    const QString presentText = f.txtSetID[0]->text();
    const QString targetText = f.txtSetID[1]->text();

    if (!IsNumeric(presentText)) {
        ShowMessage(f, u"你输入的原设备地址格式有误!"_s);
        return;
    }
    if (!IsNumeric(targetText)) {
        ShowMessage(f, u"你输入的目标设备地址格式有误!"_s);
        return;
    }
    const double p = WholeValue(TextToNumber(presentText).value_or(0.0));
    const double t = WholeValue(TextToNumber(targetText).value_or(0.0));
    if (p == 0 || t == 0) {
        ShowMessage(f, u"请指定正确的设备地址，正确值范围为1-250"_s);
        return;
    }
    if (t > 250) {
        ShowMessage(f, u"请指定正确的设备地址，正确值范围为1-250!"_s);
        return;
    }
    // Each address fills one byte of the request: anything else would change the wrong
    // device or write a wrong address.
    if (p < 0 || p > 255 || t < 0) {
        ShowMessage(f, u"请指定正确的设备地址，正确值范围为1-250"_s);
        return;
    }

    SendShownRequest(f, BuildAddressChange(static_cast<int>(p), static_cast<int>(t)));
}
