#include "window/parameterwriting.h"

#include "codec/numbers.h"
#include "codec/requests.h"
#include "window/frmmain.h"
#include "window/requestsending.h"

#include <QLineEdit>
#include <array>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array kBaudRates{2400.0f, 4800.0f, 9600.0f, 19200.0f};

bool IsBaudRate(float v) {
    for (const float rate : kBaudRates) {
        if (v == rate)
            return true;
    }
    return false;
}

// The first reason to refuse a numeric value, as its message; empty when it may be written.
QString RangeProblem(int k, const SingleValueResult& single) {
    const bool inSingleRange = single.status == SingleValueResult::Status::Ok;
    const float v = single.value;

    if ((k == 0 || k == 1) && (!inSingleRange || v > 10.0f || v < -10.0f))
        return u"你输入的值有误，正确的值范围为-10到10!"_s;
    if (k == 2 && (!inSingleRange || !IsBaudRate(v)))
        return u"你输入的值有误，正确的值范围为2400,4800,9600或19200!"_s;
    // The hidden rows have no range of their own, but the value must still fit the
    // register, or a wrong number would reach the sensor.
    if (k >= 3 && (!inSingleRange || !EncodeParameter(k, v)))
        return u"你输入的值超出范围，无法写入16位寄存器!"_s;
    return {};
}

} // namespace

void cmdSet_Click(FrmMain& f, int k) {
    if (k < 0 || k > 5)
        return;
    const QString text = f.txtValue[static_cast<std::size_t>(k + 2)]->text();

    if (!IsNumeric(text)) {
        ShowMessage(f, u"你输入的值有误，请输入0-9的数据，不能含字母！"_s);
        return;
    }
    const SingleValueResult single = SingleValue(text);
    if (const QString problem = RangeProblem(k, single); !problem.isEmpty()) {
        ShowMessage(f, problem);
        return;
    }

    // Its threshold is six, not the eight bytes of a write's echo: only the first byte is read.
    SendShownRequest(f, BuildParameterWrite(k, single.value));
}
