#include "window/polling.h"

#include "codec/numbers.h"
#include "codec/requests.h"
#include "serial/commcontrol.h"
#include "window/exchange.h"
#include "window/frmmain.h"
#include "window/requestsending.h"
#include "window/showtext.h"
#include "window/toolkittimer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

// The counters live in the label captions; the poll reads them back as numbers.
double CaptionNumber(const QLabel* label) {
    return TextToNumber(label->text()).value_or(0.0);
}

// Only called for texts that have passed the numeric test.
double WholeValueOf(const QString& text) {
    return WholeValue(TextToNumber(text).value_or(0.0));
}

// The first input check that fails, as its message; empty when all pass.
QString PollInputProblem(const FrmMain& f) {
    if (!IsNumeric(f.txtStationID->text()))
        return u"你输入的设备地址格式有误!"_s;
    if (!IsNumeric(f.txtFunID->text()))
        return u"你输入的功能码格式有误!"_s;
    if (!IsNumeric(f.txtDataLength->text()))
        return u"你输入的数据长度格式有误!"_s;
    if (!IsNumeric(f.txtStartID->text()))
        return u"你输入的起始地址格式有误!"_s;
    const double count = WholeValueOf(f.txtDataLength->text());
    if (count < 1 || count > 8)
        return u"你输入的数据长度格式有误,正确的值应该为1-8!"_s;
    return {};
}

// The poll request built from the four fields, straight onto the line.
void SendPollRequest(FrmMain& f) {
    const RequestFrame request = BuildPollRequest(f.txtStationID->text(), f.txtFunID->text(),
                                                  f.txtStartID->text(), f.txtDataLength->text());
    f.ReplyThreshold = request.Threshold;
    ReadyPortForReply(f, request);
    WriteRequest(f, request.Bytes);
}

void Poll(FrmMain& f) {
    f.SentText.clear();

    if (const QString problem = PollInputProblem(f); !problem.isEmpty()) {
        ShowMessage(f, problem);
        return;
    }

    const QString pollCount = QString::number(static_cast<qint64>(CaptionNumber(f.lblCounter)) + 1);
    // While more events than polls have been counted (replies to other requests, stray
    // bytes), polls stay silent until the poll count catches up.
    const bool silent = WholeValue(CaptionNumber(f.lblErrCounter)) > WholeValueOf(pollCount);

    // From here on a step that fails is skipped; a port whose state cannot be read is
    // treated as open.
    const bool send = !silent && f.MSComm1->portOpen().value_or(true);

    // The request goes on the wire before the window changes. Nothing of those changes shows
    // before the handler returns and the window repaints, but between two polls Qt's text
    // boxes drop out of the processor's caches, and clearing the received bytes then takes a
    // quarter of a millisecond that the sensor would otherwise wait for its request.
    if (send)
        SendPollRequest(f);
    else
        RecordUnsent(f.LastExchange,
                     silent ? Exchange::Fate::HeldBack : Exchange::Fate::PortClosed);

    f.txtState->clear();
    f.lblCounter->setText(pollCount);
    if (silent)
        return;

    if (send) {
        f.ImgYellow->raise();
        ShowText(f.txtCommand, f.SentText);
    } else {
        ShowMessage(f, u"打开串口出错，请确定串口是否已被占用"_s);
        f.imgNotConnected->raise();
        f.LinkReady = false; // stalls cyclic polling until the port is chosen again
    }
}

} // namespace

void comDoOnce_Click(FrmMain& f) {
    Poll(f);
}

void cmdOneM_Click(FrmMain& f) {
    f.lblCounter->setText(u"1"_s);
    f.lblErrCounter->setText(u"1"_s);
    f.EventCount = 1;

    const QString text = f.txtTimerSet->text();
    if (!IsNumeric(text)) {
        ShowMessage(f, u"你输入的定时时长格式有误，应该为数字，值范围为100-60000!"_s);
        return;
    }
    const double whole = WholeValueOf(text);
    if (whole < 50 || whole > 60000) {
        ShowMessage(f, u"你输入的定时时长格式有误，应该为数字，值范围为50-60000!"_s);
        return;
    }

    f.LinkReady = true;
    if (const auto interval = LongValue(TextToNumber(text).value_or(0.0)))
        f.Timer2->setInterval(*interval);
    f.Timer2->setEnabled(true);
}

void cmdStopOnce_Click(FrmMain& f) {
    f.Timer2->setEnabled(false);
}

void Timer2_Timer(FrmMain& f) {
    // A tick while a message box waits for the operator is dropped, so boxes never pile up.
    if (f.MessageOpen)
        return;

    if (!IsNumeric(f.txtDataLength->text()))
        f.txtDataLength->setText(u"1"_s);
    if (CaptionNumber(f.lblCounter) > 65535)
        f.lblCounter->setText(u"0"_s);
    if (f.LinkReady)
        Poll(f);
}
