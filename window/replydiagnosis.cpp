/*
 * Turns the recorded exchange into lines of text for the operator. With no reply to show, the
 * answer is one sentence chosen by the fate of the request; otherwise CheckReply compares the two
 * frames and each helper words one part of its result. The helpers keep no state and rely on
 * ReplyDiagnosis to test the address and function before they read them.
 */
#include "window/replydiagnosis.h"

#include "codec/hextext.h"
#include "codec/replycheck.h"
#include "window/exchange.h"
#include "window/frmmain.h"

#include <QPlainTextEdit>
#include <QTextDocument>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Codes without a case, such as 0x07 and 0x09, come out as unknown; ExceptionLine prints the
// number beside the meaning, so it is not lost.
QString ExceptionMeaning(std::uint8_t code) {
    switch (code) {
    case 0x01:
        return u"非法功能"_s;
    case 0x02:
        return u"非法数据地址"_s;
    case 0x03:
        return u"非法数据值"_s;
    case 0x04:
        return u"从站设备故障"_s;
    case 0x05:
        return u"确认"_s;
    case 0x06:
        return u"从站设备忙"_s;
    case 0x08:
        return u"存储奇偶性差错"_s;
    case 0x0A:
        return u"不可用网关路径"_s;
    case 0x0B:
        return u"网关目标设备响应失败"_s;
    default:
        return u"未知异常"_s;
    }
}

QString SizeLine(const ReplyCheck& c) {
    const QString line = u"应答 %1 字节"_s.arg(c.size);
    // With an expected size of 9, a reply of 9 bytes gets the count alone, 7 bytes are incomplete,
    // and 12 are one frame with 3 left over. An unknown expected size also leaves just the count.
    if (!c.expectedSize || *c.expectedSize == c.size)
        return line;
    if (c.size < *c.expectedSize)
        return line + u"，不完整（应为 %1 字节）"_s.arg(*c.expectedSize);
    return line +
           u"：一帧 %1 字节，另有 %2 字节多余"_s.arg(*c.expectedSize).arg(c.size - *c.expectedSize);
}

QString CrcLine(const ReplyCheck& c) {
    switch (c.crc) {
    case ReplyCheck::Crc::TooShort:
        return u"无法校验 CRC"_s;
    case ReplyCheck::Crc::Right:
        return u"CRC 正确"_s;
    case ReplyCheck::Crc::Wrong:
        return u"CRC 错误"_s;
    }
    return {};
}

// "地址 01，与请求相符"; the request's byte is named when the two differ.
QString MatchLine(const QString& what, std::uint8_t value, ReplyCheck::Match match,
                  std::optional<std::uint8_t> requested) {
    const QString head = what + u' ' + FormatHex(value);
    switch (match) {
    case ReplyCheck::Match::Same:
        return head + u"，与请求相符"_s;
    // This case and AnyDevice read requested without a test, so either verdict needs the request's
    // byte to be present.
    case ReplyCheck::Match::Other:
        return head + u"，与请求的 %1 不符"_s.arg(FormatHex(*requested));
    case ReplyCheck::Match::AnyDevice:
        return head + u"，请求发往 %1，传感器以自己的地址应答"_s.arg(FormatHex(*requested));
    case ReplyCheck::Match::NotKnown:
        break;
    }
    return head;
}

// An exception reply names the request's function with the high bit set.
QString FunctionLine(const ReplyCheck& c) {
    // Request 03 answered by 83 is worded below as the exception to 03. An exception that belongs
    // to another function is reported here as a mismatch instead.
    if (!c.exception || c.functionMatch == ReplyCheck::Match::Other)
        return MatchLine(u"功能码"_s, *c.function, c.functionMatch, c.requestFunction);
    const QString head = u"功能码 "_s + FormatHex(*c.function);
    if (c.functionMatch == ReplyCheck::Match::Same)
        return head + u"：请求 %1 的异常应答"_s.arg(FormatHex(*c.requestFunction));
    return head + u"：异常应答"_s;
}

QString ExceptionLine(const ReplyCheck& c) {
    if (!c.exceptionCode)
        return u"缺少异常码"_s;
    return u"异常码 %1：%2"_s.arg(FormatHex(*c.exceptionCode), ExceptionMeaning(*c.exceptionCode));
}

// An empty box speaks of the last request the operator made.
QString NoReplyLine(const Exchange& exchange) {
    switch (exchange.last) {
    case Exchange::Fate::Written:
        // An empty box can follow a receive event that brought no bytes, so replied, not the box,
        // decides whether the request is still awaited.
        return exchange.replied ? u"未收到应答"_s : u"请求已发出，尚未收到应答"_s;
    case Exchange::Fate::PortClosed:
        return u"请求未发出：串口未打开"_s;
    case Exchange::Fate::WriteFailed:
        return u"请求未发出：写入串口失败"_s;
    case Exchange::Fate::HeldBack:
        return u"请求未发出：成功接收计数大于循环计数"_s;
    case Exchange::Fate::None:
        break;
    }
    return u"未收到应答"_s;
}

} // namespace

QString ReplyDiagnosis(const Exchange& exchange, bool replyShown) {
    // Either condition is enough: a box emptied for a new request must not be described by a
    // recorded reply it no longer shows.
    if (!replyShown || exchange.reply.isEmpty())
        return NoReplyLine(exchange);
    const ReplyCheck c = CheckReply(exchange.reply, exchange.request);

    QStringList lines{SizeLine(c), CrcLine(c)};
    if (!c.requestAddress)
        lines << u"没有可比对的请求"_s;
    if (c.address)
        lines << MatchLine(u"地址"_s, *c.address, c.addressMatch, c.requestAddress);
    if (c.function)
        lines << FunctionLine(c);
    if (c.exception)
        lines << ExceptionLine(c);
    return lines.join(u'\n');
}

QString ReplyDiagnosis(const FrmMain& f) {
    return ReplyDiagnosis(f.LastExchange, !f.txtState->document()->isEmpty());
}
