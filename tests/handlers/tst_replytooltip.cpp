// The received-data box's diagnosis, read as the window shows it when the operator hovers over
// the box: the real window sends requests over a fake serial control, replies arrive, and the
// tooltip describes the reply shown against the request it answered. (Screen readers get the
// same text as the box's description only while one listens: tests/screen_reader reads it over
// a live AT-SPI bus.) Frames with a right CRC come from an independent Modbus implementation.
#include "codec/hextext.h"
#include "tests/codec/hexbytes.h"
#include "tests/handlers/sessionsteps.h"
#include "tests/handlers/windowfixture.h"
#include "window/toolkittimer.h"

#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// The request a row sends: a poll of one register of device 1 (threshold 7), the address
// query (threshold 6), a parameter write (threshold 6), or none after start-up (threshold 1).
void SendRequest(WindowFixture& w, const QString& request) {
    if (request == u"poll"_s) {
        w.f.txtDataLength->setText(u"1"_s);
        QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton);
        QCOMPARE(w.f.SentText, u"01 03 00 00 00 01 84 0A 00 "_s);
    } else if (request == u"address query"_s) {
        QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);
        QCOMPARE(w.f.SentText, u"FA 03 00 00 00 01 91 81 "_s);
    } else if (request == u"write"_s) {
        w.f.txtValue[2]->setText(u"1.23"_s);
        QTest::mouseClick(w.f.cmdSet[0], Qt::LeftButton);
        QCOMPARE(w.f.SentText, u"FA 06 0A 00 00 7B DF BA "_s);
    } else {
        QCOMPARE(request, u"none"_s);
    }
}

// What the operator sees on hovering over the box's middle.
QString HoverTooltip(QPlainTextEdit* box) {
    QWidget* viewport = box->viewport();
    const QPoint at = viewport->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &hover);
    return QToolTip::text();
}

QString Lines(std::initializer_list<QString> lines) {
    return QStringList(lines).join(u'\n');
}

const QString kPollMatches = u"地址 01，与请求相符\n功能码 03，与请求相符"_s;
const QString kGoodPollReply = u"01 03 02 09 C4 BF 87"_s;
const QString kDevice5Reply = u"05 03 02 00 05 89 87"_s;
const QString kDevice5Answers = u"应答 7 字节\nCRC 正确\n地址 05，请求发往 FA，传感器以自己的地址应答\n"
                                u"功能码 03，与请求相符"_s;

} // namespace

class TestReplyTooltip : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { QToolTip::hideText(); }

    void describesTheLastReply_data();
    void describesTheLastReply();
    void judgesTheFramesExchanged_data();
    void judgesTheFramesExchanged();
    void tooltipFollowsATicksReply();
    void repliesChangeNothingElse();
    void receivedBoxStillReadsAsATextBox();
};

void TestReplyTooltip::describesTheLastReply_data() {
    QTest::addColumn<QString>("request");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("tooltip");

    QTest::newRow("good reply") << u"poll"_s << HexBytes("01 03 02 09 C4 BF 87")
                                << Lines({u"应答 7 字节"_s, u"CRC 正确"_s, kPollMatches});
    QTest::newRow("bad CRC") << u"poll"_s << HexBytes("01 03 02 09 C4 BF 88")
                             << Lines({u"应答 7 字节"_s, u"CRC 错误"_s, kPollMatches});
    QTest::newRow("another address")
        << u"poll"_s << HexBytes("02 03 02 09 C4 FB 87")
        << Lines({u"应答 7 字节"_s, u"CRC 正确"_s, u"地址 02，与请求的 01 不符"_s,
                  u"功能码 03，与请求相符"_s});
    QTest::newRow("another function code")
        << u"poll"_s << HexBytes("01 04 02 09 C4 BE F3")
        << Lines({u"应答 7 字节"_s, u"CRC 正确"_s, u"地址 01，与请求相符"_s,
                  u"功能码 04，与请求的 03 不符"_s});

    // Five bytes never reach the poll's threshold of seven: an exception reply shows once
    // two more bytes have come in after it.
    const struct {
        const char* frame;
        const char16_t* meaning;
    } exceptions[] = {
        {"01 83 01 80 F0", u"异常码 01：非法功能"},
        {"01 83 02 C0 F1", u"异常码 02：非法数据地址"},
        {"01 83 03 01 31", u"异常码 03：非法数据值"},
        {"01 83 04 40 F3", u"异常码 04：从站设备故障"},
        {"01 83 05 81 33", u"异常码 05：确认"},
        {"01 83 06 C1 32", u"异常码 06：从站设备忙"},
        {"01 83 08 40 F6", u"异常码 08：存储奇偶性差错"},
        {"01 83 0A C1 37", u"异常码 0A：不可用网关路径"},
        {"01 83 0B 00 F7", u"异常码 0B：网关目标设备响应失败"},
        {"01 83 07 00 F2", u"异常码 07：未知异常"},
    };
    for (const auto& e : exceptions) {
        QTest::addRow("exception %s", e.frame)
            << u"poll"_s << HexBytes(e.frame) + HexBytes("00 00")
            << Lines({u"应答 7 字节：一帧 5 字节，另有 2 字节多余"_s, u"CRC 正确"_s,
                      u"地址 01，与请求相符"_s, u"功能码 83：请求 03 的异常应答"_s,
                      QString::fromUtf16(e.meaning)});
    }

    QTest::newRow("short reply: byte count 10, seven bytes")
        << u"poll"_s << HexBytes("01 03 0A 09 C4 17 70")
        << Lines({u"应答 7 字节，不完整（应为 15 字节）"_s, u"无法校验 CRC"_s, kPollMatches});
    QTest::newRow("short reply: a write's echo read at six bytes")
        << u"write"_s << HexBytes("FA 06 0A 00 00 7B")
        << Lines({u"应答 6 字节，不完整（应为 8 字节）"_s, u"无法校验 CRC"_s,
                  u"地址 FA，与请求相符"_s, u"功能码 06，与请求相符"_s});
    QTest::newRow("noise") << u"poll"_s << HexBytes("FF 00 37 A5 5A 12 34")
                           << Lines({u"应答 7 字节"_s, u"CRC 错误"_s,
                                     u"地址 FF，与请求的 01 不符"_s,
                                     u"功能码 00，与请求的 03 不符"_s});
    QTest::newRow("exception reply for another function")
        << u"poll"_s << HexBytes("01 84 02 C2 C1 00 00")
        << Lines({u"应答 7 字节：一帧 5 字节，另有 2 字节多余"_s, u"CRC 正确"_s,
                  u"地址 01，与请求相符"_s, u"功能码 84，与请求的 03 不符"_s,
                  u"异常码 02：非法数据地址"_s});
    QTest::newRow("address query answered by device 5")
        << u"address query"_s << HexBytes("05 03 02 00 05 89 87")
        << Lines({u"应答 7 字节"_s, u"CRC 正确"_s,
                  u"地址 05，请求发往 FA，传感器以自己的地址应答"_s, u"功能码 03，与请求相符"_s});
    QTest::newRow("bytes before any request")
        << u"none"_s << HexBytes("01 03 02 09 C4 BF 87")
        << Lines({u"应答 7 字节"_s, u"CRC 正确"_s, u"没有可比对的请求"_s, u"地址 01"_s,
                  u"功能码 03"_s});
}

void TestReplyTooltip::describesTheLastReply() {
    QFETCH(QString, request);
    QFETCH(QByteArray, reply);
    QFETCH(QString, tooltip);
    WindowFixture w;
    QVERIFY(w.showWithPortOpen());

    SendRequest(w, request);
    QVERIFY(w.port.receive(reply));
    QTRY_COMPARE(w.f.txtState->toPlainText(), FormatReceivedText(reply));

    QCOMPARE(HoverTooltip(w.f.txtState), tooltip);
    QVERIFY(w.messages.isEmpty());
}

// The diagnosis speaks of the last request the operator made: written and awaiting its reply,
// answered (the reply judged against the request on the line), or not sent and why. A poll
// stopped by an input check is no request: the box keeps its reply.
void TestReplyTooltip::judgesTheFramesExchanged_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("diagnosis");

    const QString goodPoll = Lines({u"应答 7 字节"_s, u"CRC 正确"_s, kPollMatches});
    const QString awaiting = u"请求已发出，尚未收到应答"_s;
    const QString portClosed = u"请求未发出：串口未打开"_s;
    const QString writeFailed = u"请求未发出：写入串口失败"_s;
    QTest::newRow("nothing sent, nothing received") << QStringList{} << u"未收到应答"_s;
    QTest::newRow("poll, no reply yet") << QStringList{u"poll"_s} << awaiting;
    QTest::newRow("poll, reply, a poll stopped by an input check")
        << QStringList{u"poll"_s, u"reply "_s + kGoodPollReply, u"poll stopped by an input check"_s}
        << goodPoll;
    QTest::newRow("poll, reply, a poll on a closed port")
        << QStringList{u"poll"_s, u"reply "_s + kGoodPollReply, u"poll on a closed port"_s}
        << portClosed;
    QTest::newRow("poll, reply, a write shown on a closed port")
        << QStringList{u"poll"_s, u"reply "_s + kGoodPollReply, u"write on a closed port"_s}
        << portClosed;
    // The unanswered poll is still the last request on the line, but no longer the last one
    // the operator made.
    QTest::newRow("unanswered poll, a poll on a closed port")
        << QStringList{u"poll"_s, u"poll on a closed port"_s} << portClosed;
    QTest::newRow("unanswered poll, a write shown on a closed port")
        << QStringList{u"poll"_s, u"write on a closed port"_s} << portClosed;
    QTest::newRow("unanswered poll, an address query shown on a closed port")
        << QStringList{u"poll"_s, u"address query on a closed port"_s} << portClosed;
    QTest::newRow("poll, reply, a poll whose write fails")
        << QStringList{u"poll"_s, u"reply "_s + kGoodPollReply, u"poll whose write fails"_s}
        << writeFailed;
    QTest::newRow("unanswered poll, a write whose write fails")
        << QStringList{u"poll"_s, u"write whose write fails"_s} << writeFailed;
    QTest::newRow("two answered address queries, a poll kept silent by the count check")
        << QStringList{u"address query"_s, u"reply "_s + kDevice5Reply, u"address query"_s,
                       u"reply "_s + kDevice5Reply, u"poll kept silent by the count check"_s}
        << u"请求未发出：成功接收计数大于循环计数"_s;
    QTest::newRow("address query, reply, a poll with no reply yet")
        << QStringList{u"address query"_s, u"reply "_s + kDevice5Reply, u"poll"_s} << awaiting;
    // Two answered queries put the event count ahead, so the poll after the third stays silent;
    // the third query's reply comes after it and answers the query.
    QTest::newRow("address query, a poll kept silent, the query's reply")
        << QStringList{u"address query"_s, u"reply "_s + kDevice5Reply, u"address query"_s,
                       u"reply "_s + kDevice5Reply, u"address query"_s,
                       u"poll kept silent by the count check"_s, u"reply "_s + kDevice5Reply}
        << kDevice5Answers;
}

void TestReplyTooltip::judgesTheFramesExchanged() {
    QFETCH(QStringList, steps);
    QFETCH(QString, diagnosis);
    WindowFixture w;
    QVERIFY(w.showWithPortOpen());

    for (const QString& step : steps) {
        session::Run(w, step);
        if (QTest::currentTestFailed()) {
            qInfo("at step: %s", qPrintable(step));
            return;
        }
    }

    QCOMPARE(HoverTooltip(w.f.txtState), diagnosis);
}

// A tooltip left open while cyclic polling goes on follows the next reply when the operator
// hovers again (a click would have closed it, so the poll comes from a tick).
void TestReplyTooltip::tooltipFollowsATicksReply() {
    WindowFixture w;
    QVERIFY(w.showWithPortOpen());
    session::Run(w, u"poll"_s);
    session::Run(w, u"reply "_s + kGoodPollReply);
    QVERIFY2(HoverTooltip(w.f.txtState).contains(u"CRC 正确"_s), qPrintable(QToolTip::text()));

    // One tick: the window's own handler polls, then the timer stops.
    QObject::connect(
        w.f.Timer2, &ToolkitTimer::timeout, w.f.Timer2, [&w] { w.f.Timer2->setEnabled(false); },
        Qt::SingleShotConnection);
    w.f.Timer2->setInterval(50);
    w.f.Timer2->setEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(w.port.written.size(), 2, 10000);
    session::Run(w, u"reply 01 03 02 09 C4 BF 88"_s);

    QVERIFY(QToolTip::isVisible());
    QVERIFY2(HoverTooltip(w.f.txtState).contains(u"CRC 错误"_s), qPrintable(QToolTip::text()));
}

// The tooltip only reads: the reply's values, the boxes and the next request are the same
// whether or not it was asked for.
void TestReplyTooltip::repliesChangeNothingElse() {
    WindowFixture w;
    QVERIFY(w.showWithPortOpen());
    SendRequest(w, u"poll"_s);
    QVERIFY(w.port.receive(HexBytes("02 03 02 09 C4 FB 87")));
    QTRY_COMPARE(w.f.txtState->toPlainText(), u" 02 03 02 09 C4 FB 87"_s);
    const QString sent = w.f.SentText;
    const QString value = w.f.txtValue[0]->text();

    HoverTooltip(w.f.txtState);
    QCOMPARE(w.f.txtState->toPlainText(), u" 02 03 02 09 C4 FB 87"_s);
    QCOMPARE(w.f.txtState->toolTip(), QString());
    QCOMPARE(w.f.txtState->accessibleDescription(), QString());
    QCOMPARE(w.f.SentText, sent);
    QCOMPARE(w.f.txtValue[0]->text(), value);
    QCOMPARE(value, u"25.00"_s);
}

// The box keeps what a screen reader needs of a text box: its caption as its name, its text,
// and editing.
void TestReplyTooltip::receivedBoxStillReadsAsATextBox() {
    WindowFixture w;
    w.loadWithPortOpen();
    session::Run(w, u"poll"_s);
    session::Run(w, u"reply "_s + kGoodPollReply);

    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w.f.txtState);
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::EditableText);
    QCOMPARE(box->text(QAccessible::Name), u"串口接收数据"_s);
    QVERIFY(box->state().multiLine);
    QVERIFY(box->state().editable);
    QAccessibleTextInterface* text = box->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 21);
    QCOMPARE(text->text(0, text->characterCount()), u" 01 03 02 09 C4 BF 87"_s);
    int start = -1;
    int end = -1;
    QCOMPARE(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), u"03"_s);
    text->setSelection(0, 1, 3);
    QCOMPARE(w.f.txtState->textCursor().selectedText(), u"01"_s);
    QAccessibleEditableTextInterface* editing = box->editableTextInterface();
    QVERIFY(editing);
    editing->deleteText(0, 3);
    QCOMPARE(w.f.txtState->toPlainText(), u" 03 02 09 C4 BF 87"_s);
}

QTEST_MAIN(TestReplyTooltip)
#include "tst_replytooltip.moc"
