// The single poll, cyclic polling and the timer tick, through the real window over a fake
// serial control.
#include "tests/handlers/windowfixture.h"
#include "window/polling.h"
#include "window/porthandling.h"
#include "window/toolkittimer.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QString kStationMessage = u"你输入的设备地址格式有误!"_s;
const QString kFunctionMessage = u"你输入的功能码格式有误!"_s;
const QString kLengthMessage = u"你输入的数据长度格式有误!"_s;
const QString kStartMessage = u"你输入的起始地址格式有误!"_s;
const QString kLengthRangeMessage = u"你输入的数据长度格式有误,正确的值应该为1-8!"_s;
const QString kClosedMessage = u"打开串口出错，请确定串口是否已被占用"_s;
const QString kIntervalTextMessage = u"你输入的定时时长格式有误，应该为数字，值范围为100-60000!"_s;
const QString kIntervalRangeMessage = u"你输入的定时时长格式有误，应该为数字，值范围为50-60000!"_s;

// A poll with the start-up fields: station 1, function 3, start 0, count 5. The reply threshold is
// 5 + 2 * count, for address, function, byte count and two CRC bytes around two bytes per
// register, so 15 here. RThreshold goes to 0 first and gets its value just before the write. In
// the frame 85 C9 is the CRC, low byte first, and one 00 byte follows it.
const QStringList kPollLog{u"InBufferCount=0"_s, u"InputLen=0"_s,
                           u"InputMode=1"_s,     u"RThreshold=0"_s,
                           u"RThreshold=15"_s,   u"Output=01 03 00 00 00 05 85 C9 00"_s};

void setPollFields(FrmMain& f, const QString& station, const QString& function,
                   const QString& length, const QString& start) {
    f.txtStationID->setText(station);
    f.txtFunID->setText(function);
    f.txtDataLength->setText(length);
    f.txtStartID->setText(start);
}

} // namespace

// Each test builds its own WindowFixture, so no counter, field or port log passes from one test to
// the next. A slot ending in _data fills the table for the slot of the same name without the
// suffix, which then runs once per row.
class TestPolling : public QObject {
    Q_OBJECT

private slots:
    void pollSendsRequestInOrder();
    void inputChecksInOrder_data();
    void inputChecksInOrder();
    void requestBytesFromFields_data();
    void requestBytesFromFields();
    void closedPortKeepsPreviousRequest();
    void closedPortLampChangesOnceTheMessageIsAnswered();
    void unreadablePortStateIsTreatedAsOpen();
    void eventCountAheadKeepsPollsSilent();

    void intervalBounds_data();
    void intervalBounds();
    void cyclicPollingThroughItsStates();
    void cyclicPollingRestartsAfterStop();
    void tickRepairsDataLength();
    void tickWrapsPollCountPast65535_data();
    void tickWrapsPollCountPast65535();
    void tickWrapsPollCount();
    void ticksWhileMessageOpenAreDropped();
};

// The log is compared as a whole list, so an extra, missing or reordered port operation fails. The
// stale reply text is put in first to prove that the poll empties the box.
void TestPolling::pollSendsRequestInOrder() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.txtState->setPlainText(u" 99"_s);

    QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton);

    QCOMPARE(w.port.log, kPollLog);
    QCOMPARE(w.f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
    QCOMPARE(w.f.SentText, u"01 03 00 00 00 05 85 C9 00 "_s);
    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.f.lblCounter->text(), u"1"_s);
    QCOMPARE(w.f.ReplyMode, 1);
    QCOMPARE(w.f.ReplyThreshold, 15);
    QCOMPARE(w.frontImage(), u"ImgYellow"_s);
    QVERIFY(w.messages.isEmpty());
}

// Rows with several bad fields fix the order of the checks: address, function, length and start
// must each be a number, and only then is the length held to 1-8. Rows with one bad field fix what
// counts as a number.
void TestPolling::inputChecksInOrder_data() {
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");

    QTest::newRow("all four empty: only the address") << ""
                                                      << ""
                                                      << ""
                                                      << "" << kStationMessage;
    QTest::newRow("address letters") << "a1"
                                     << "3"
                                     << "5"
                                     << "0" << kStationMessage;
    QTest::newRow("address inf") << "inf"
                                 << "3"
                                 << "5"
                                 << "0" << kStationMessage;
    QTest::newRow("address 1e400") << "1e400"
                                   << "3"
                                   << "5"
                                   << "0" << kStationMessage;
    QTest::newRow("address full-width digit") << u"１"_s << "3"
                                              << "5"
                                              << "0" << kStationMessage;
    QTest::newRow("function empty") << "1"
                                    << ""
                                    << "x"
                                    << "y" << kFunctionMessage;
    QTest::newRow("function nan") << "1"
                                  << "nan"
                                  << "5"
                                  << "0" << kFunctionMessage;
    QTest::newRow("length before start") << "1"
                                         << "3"
                                         << "five"
                                         << "zero" << kLengthMessage;
    QTest::newRow("start letters") << "1"
                                   << "3"
                                   << "5"
                                   << "0x10" << kStartMessage;
    QTest::newRow("start grouped 1,000") << "1"
                                         << "3"
                                         << "5"
                                         << "1,000" << kStartMessage;
    // Two faults at once: 9 is out of range and x is no number. The start message wins because the
    // range check runs last.
    QTest::newRow("start before the length range") << "1"
                                                   << "3"
                                                   << "9"
                                                   << "x" << kStartMessage;
    QTest::newRow("length 9") << "1"
                              << "3"
                              << "9"
                              << "0" << kLengthRangeMessage;
    QTest::newRow("length 0") << "1"
                              << "3"
                              << "0"
                              << "0" << kLengthRangeMessage;
    QTest::newRow("length 0.5") << "1"
                                << "3"
                                << "0.5"
                                << "0" << kLengthRangeMessage;
    QTest::newRow("length -1") << "1"
                               << "3"
                               << "-1"
                               << "0" << kLengthRangeMessage;
    // A valid number, however large, so the range message appears and not the format one.
    QTest::newRow("length 1e9") << "1"
                                << "3"
                                << "1e9"
                                << "0" << kLengthRangeMessage;
}

// A good poll runs first so that there is something to lose: a command on display and a counter at
// 1. The refused poll must leave the counter, the reply text, the lamp and the port alone.
// SentText is emptied all the same, while the command box keeps the earlier frame.
void TestPolling::inputChecksInOrder() {
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, length);
    QFETCH(QString, start);
    QFETCH(QString, message);

    WindowFixture w;
    w.loadWithPortOpen();
    QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton); // a previous request on display
    w.port.log.clear();
    w.f.txtState->setPlainText(u" 01"_s);
    w.f.imgNotConnected->raise();
    setPollFields(w.f, station, function, length, start);

    QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton);

    QCOMPARE(w.messageTexts(), QStringList{message});
    QCOMPARE(w.messages.first().kind, MessageKind::Notice);
    QCOMPARE(w.port.log, QStringList{});
    QCOMPARE(w.f.SentText, QString());
    QCOMPARE(w.f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
    QCOMPARE(w.f.txtState->toPlainText(), u" 01"_s);
    QCOMPARE(w.f.lblCounter->text(), u"1"_s);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
}

// Each field converts in its own way: the length drops its fraction (8.9 gives 8), the function
// rounds (3.5 gives 4), and a station of 300 or a start of -1 becomes 0. The threshold column
// follows 5 + 2 * count: 7 for 1, 15 for 5, 21 for 8.
void TestPolling::requestBytesFromFields_data() {
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("threshold");

    // CRCs from an independent Modbus implementation.
    QTest::newRow("station 2, count 8") << "2"
                                        << "3"
                                        << "8"
                                        << "0"
                                        << "02 03 00 00 00 08 44 3F 00" << 21;
    // A value that does not fit a byte gives 0, not its low byte, which would be 2C (300 - 256 =
    // 44).
    QTest::newRow("station 300 goes out as 0") << "300"
                                               << "3"
                                               << "5"
                                               << "0"
                                               << "00 03 00 00 00 05 84 18 00" << 15;
    QTest::newRow("count 8.9 is 8") << "1"
                                    << "3"
                                    << "8.9"
                                    << "0"
                                    << "01 03 00 00 00 08 44 0C 00" << 21;
    QTest::newRow("blanks and sign: ' +2 '") << " +2 "
                                             << "3"
                                             << "1"
                                             << "0"
                                             << "02 03 00 00 00 01 84 39 00" << 7;
    QTest::newRow("exponent 1e1 is 10") << "1e1"
                                        << "3"
                                        << "1"
                                        << "0"
                                        << "0A 03 00 00 00 01 85 71 00" << 7;
    QTest::newRow("function 3.5 rounds to 4") << "1"
                                              << "3.5"
                                              << "1"
                                              << "0"
                                              << "01 04 00 00 00 01 31 CA 00" << 7;
    QTest::newRow("start -1 goes out as 0") << "1"
                                            << "3"
                                            << "1"
                                            << "-1"
                                            << "01 03 00 00 00 01 84 0A 00" << 7;
}

void TestPolling::requestBytesFromFields() {
    QFETCH(QString, station);
    QFETCH(QString, function);
    QFETCH(QString, length);
    QFETCH(QString, start);
    QFETCH(QString, output);
    QFETCH(int, threshold);

    WindowFixture w;
    w.loadWithPortOpen();
    setPollFields(w.f, station, function, length, start);

    comDoOnce_Click(w.f);

    QVERIFY(w.messages.isEmpty());
    // The operations before the write are left to pollSendsRequestInOrder; the last entry is
    // enough to compare the bytes.
    QCOMPARE(w.port.log.last(), u"Output="_s + output);
    QCOMPARE(w.f.ReplyThreshold, threshold);
    QCOMPARE(w.f.txtCommand->toPlainText(), output + u" "_s);
}

// Unlike a bad field, a closed port is noticed after the poll has been counted and the reply box
// emptied, so the counter reaches 2. The command box keeps the earlier frame, and the permission
// to poll is withdrawn, which keeps later timer ticks from showing the message again.
void TestPolling::closedPortKeepsPreviousRequest() {
    WindowFixture w;
    w.loadWithPortOpen();
    comDoOnce_Click(w.f);
    w.port.open = false;
    w.port.log.clear();
    w.f.txtState->setPlainText(u" 01"_s);
    // A poll that got as far as its request would replace this with 1, so a surviving 6 shows that
    // it stopped earlier.
    w.f.ReplyMode = 6;

    QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton);

    QCOMPARE(w.messageTexts(), QStringList{kClosedMessage});
    QCOMPARE(w.port.log, QStringList{}); // no input reset, no request built
    QCOMPARE(w.f.lblCounter->text(), u"2"_s);
    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
    QCOMPARE(w.f.SentText, QString());
    QCOMPARE(w.f.ReplyMode, 6);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
    QVERIFY(!w.f.LinkReady);
}

// The message box is modal and the window repaints behind it: while the operator reads the
// message, the lamp still shows the state before the poll.
void TestPolling::closedPortLampChangesOnceTheMessageIsAnswered() {
    WindowFixture w;
    w.loadWithPortOpen();
    comDoOnce_Click(w.f);
    QCOMPARE(w.frontImage(), u"ImgYellow"_s);
    w.port.open = false;
    QString lampWhileMessageOpen;
    // Runs while the message is open, so it records the lamp before the poll handler can go on.
    w.onMessage = [&w, &lampWhileMessageOpen] { lampWhileMessageOpen = w.frontImage(); };

    QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton);

    QCOMPARE(w.messageTexts(), QStringList{kClosedMessage});
    QCOMPARE(lampWhileMessageOpen, u"ImgYellow"_s);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
}

// Two failures with different effects: the failed PortOpen? read lets the poll go on as if the
// port were open, and the failed InputLen step is skipped without stopping the ones after it. Port
// selection takes an unreadable state the other way, as closed.
void TestPolling::unreadablePortStateIsTreatedAsOpen() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.port.failing = {u"PortOpen?"_s, u"InputLen"_s};

    comDoOnce_Click(w.f);

    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.port.log, (QStringList{u"InBufferCount=0"_s, u"InputLen=0 (failed)"_s,
                                      u"InputMode=1"_s, u"RThreshold=0"_s, u"RThreshold=15"_s,
                                      u"Output=01 03 00 00 00 05 85 C9 00"_s}));
    QCOMPARE(w.f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
}

// A poll is written only once the poll count has caught up with the event count. Answered address
// reads raise the event count but not the poll count, so after two of them the first poll (1
// against 2) is counted but sends nothing, and the second (2 against 2) is written.
void TestPolling::eventCountAheadKeepsPollsSilent() {
    WindowFixture w;
    w.loadWithPortOpen();
    // Two address reads answered before the first poll: the event count reaches 2.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);
        QVERIFY(w.port.receive(QByteArray::fromHex("05 03 02 00 05 89 87")));
        QTRY_COMPARE(w.f.EventCount, i + 1);
    }
    w.port.log.clear();
    w.port.written.clear();

    comDoOnce_Click(w.f);
    QCOMPARE(w.f.lblCounter->text(), u"1"_s);
    QCOMPARE(w.port.written.size(), 0);
    // Emptied although nothing went out: the last address reply is gone after a silent poll.
    QCOMPARE(w.f.txtState->toPlainText(), QString());

    comDoOnce_Click(w.f);
    QCOMPARE(w.f.lblCounter->text(), u"2"_s);
    QCOMPARE(w.port.written.size(), 1);
    QVERIFY(w.messages.isEmpty());
}

// An interval of 0 marks a row whose text is refused: Timer2 then keeps the 0 it had after
// loading. Numbers out of range, such as -100 or 1e300, get the message naming 50; text that is no
// number gets the one naming 100.
void TestPolling::intervalBounds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("interval");

    QTest::newRow("abc names 100-60000") << "abc" << kIntervalTextMessage << 0;
    QTest::newRow("empty") << "" << kIntervalTextMessage << 0;
    QTest::newRow("49.9 names 50-60000") << "49.9" << kIntervalRangeMessage << 0;
    QTest::newRow("60001") << "60001" << kIntervalRangeMessage << 0;
    QTest::newRow("-100") << "-100" << kIntervalRangeMessage << 0;
    QTest::newRow("1e300") << "1e300" << kIntervalRangeMessage << 0;
    QTest::newRow("50") << "50" << QString() << 50;
    QTest::newRow("60000") << "60000" << QString() << 60000;
    QTest::newRow("60000.6 rounds to 60001") << "60000.6" << QString() << 60001;
    // A tie goes to the even neighbour: 100.5 lies between 100 and 101 and gives 100.
    QTest::newRow("100.5 rounds half to even") << "100.5" << QString() << 100;
}

// The presets differ from the expected results, so a counter left at 7 or 9, or a permission left
// false, would show.
void TestPolling::intervalBounds() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QFETCH(int, interval);

    WindowFixture w;
    w.loadWithPortOpen();
    w.f.lblCounter->setText(u"7"_s);
    w.f.lblErrCounter->setText(u"9"_s);
    w.f.EventCount = 9;
    w.f.LinkReady = false;
    w.f.txtTimerSet->setText(text);

    QTest::mouseClick(w.f.cmdOneM, Qt::LeftButton);

    // The counters restart whether or not the interval is taken.
    QCOMPARE(w.f.lblCounter->text(), u"1"_s);
    QCOMPARE(w.f.lblErrCounter->text(), u"1"_s);
    // Restarts at 1 together with the poll count, so the first tick's poll, counted as 2, is not
    // held back.
    QCOMPARE(w.f.EventCount, 1);
    QCOMPARE(w.messageTexts(), message.isEmpty() ? QStringList{} : QStringList{message});
    QCOMPARE(w.f.Timer2->interval(), interval);
    QCOMPARE(w.f.LinkReady, message.isEmpty());
    QCOMPARE(w.f.Timer2->isTicking(), message.isEmpty());
    QCOMPARE(w.port.written.size(), 0); // the first poll comes one interval later
}

// One window goes from idle to polling, stalled, polling again and stopped. Waits for something to
// happen use QTRY with a generous limit; waits for nothing to happen take a fixed 200 ms, four
// intervals of 50 ms.
void TestPolling::cyclicPollingThroughItsStates() {
    WindowFixture w;
    w.loadWithPortOpen();
    QVERIFY(!w.f.Timer2->isTicking()); // idle: enabled with interval 0

    // Polling
    w.f.txtTimerSet->setText(u"50"_s);
    QTest::mouseClick(w.f.cmdOneM, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.port.written.size() >= 3, 10000);
    QVERIFY(w.messages.isEmpty());

    // Stalled: the port closes, one poll reports it, later ticks only repair the fields.
    w.port.open = false;
    QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 1, 10000);
    QCOMPARE(w.messages.first().text, kClosedMessage);
    QVERIFY(!w.f.LinkReady);
    w.f.txtDataLength->setText(u"x"_s);
    QTRY_COMPARE_WITH_TIMEOUT(w.f.txtDataLength->text(), u"1"_s, 10000);
    // Taken after the field repair, which proves that ticks still arrive; an unchanged counter
    // then means that they do not poll.
    const QString counter = w.f.lblCounter->text();
    QTest::qWait(200);
    QCOMPARE(w.messages.size(), 1);
    QCOMPARE(w.f.lblCounter->text(), counter);

    // A port selection permits polling again.
    w.f.Combo1->setCurrentIndex(0);
    // COM1 is already the current entry, so the handler is called directly. It reopens the port
    // and sets LinkReady, and the timer, still running, resumes polling without another start.
    Combo1_Click(w.f);
    QVERIFY(w.port.open);
    const qsizetype sent = w.port.written.size();
    QTRY_VERIFY_WITH_TIMEOUT(w.port.written.size() > sent, 10000);
    // Count 1, not the 5 that polling began with, because a tick replaced the x with 1.
    QCOMPARE(w.port.written.last(), QByteArray::fromHex("01 03 00 00 00 01 84 0A 00"));

    // Idle: stop leaves the permission and the counters alone.
    QTest::mouseClick(w.f.cmdStopOnce, Qt::LeftButton);
    QVERIFY(!w.f.Timer2->isEnabled());
    QVERIFY(w.f.LinkReady);
    const qsizetype stopped = w.port.written.size();
    QTest::qWait(200);
    QCOMPARE(w.port.written.size(), stopped);
}

// Stop disables Timer2, so a start has to enable it again. The second run keeps the same 50 ms, so
// a start that relied on a changed interval would fail here.
void TestPolling::cyclicPollingRestartsAfterStop() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.txtTimerSet->setText(u"50"_s);
    QTest::mouseClick(w.f.cmdOneM, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(w.port.written.size() >= 1, 10000);
    QTest::mouseClick(w.f.cmdStopOnce, Qt::LeftButton);
    QVERIFY(!w.f.Timer2->isTicking());

    QTest::mouseClick(w.f.cmdOneM, Qt::LeftButton);

    QVERIFY(w.f.Timer2->isTicking());
    const qsizetype sent = w.port.written.size();
    QTRY_VERIFY_WITH_TIMEOUT(w.port.written.size() > sent, 10000);
    QVERIFY(w.messages.isEmpty());
}

// The repair comes before the poll in the same tick: the word is replaced by 1 and the request
// already asks for one register, with a threshold of 5 + 2 * 1 = 7. A click on the poll button
// shows the length message for such a text instead.
void TestPolling::tickRepairsDataLength() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.txtDataLength->setText(u"five"_s);

    Timer2_Timer(w.f);

    QCOMPARE(w.f.txtDataLength->text(), u"1"_s);
    QCOMPARE(w.port.log.last(), u"Output=01 03 00 00 00 01 84 0A 00"_s);
    QCOMPARE(w.f.ReplyThreshold, 7);
}

// The tick checks the count before the poll adds 1, and resets it only above 65535. So 65535
// passes and becomes 65536, which the following tick would turn into 0 and its poll into 1.
void TestPolling::tickWrapsPollCountPast65535_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    QTest::newRow("65535 is kept, the poll makes it 65536") << u"65535"_s << u"65536"_s;
    QTest::newRow("65536 wraps to 0, the poll makes it 1") << u"65536"_s << u"1"_s;
}

void TestPolling::tickWrapsPollCountPast65535() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.lblCounter->setText(before);

    Timer2_Timer(w.f);

    QCOMPARE(w.f.lblCounter->text(), after);
    QCOMPARE(w.port.written.size(), 1);
}

void TestPolling::tickWrapsPollCount() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.lblCounter->setText(u"65536"_s);

    Timer2_Timer(w.f);
    QCOMPARE(w.f.lblCounter->text(), u"1"_s);
    QCOMPARE(w.port.written.size(), 1);

    // With the event count still high, the following polls stay silent until the poll
    // count has climbed back to it.
    w.f.lblErrCounter->setText(u"65535"_s);
    // The poll count goes from 1 to 2, far below 65535, so this tick is counted but not written.
    // The event count stays as it is, since 65535 is not yet above the limit.
    w.f.EventCount = 65535;
    Timer2_Timer(w.f);
    QCOMPARE(w.f.lblCounter->text(), u"2"_s);
    QCOMPARE(w.port.written.size(), 1);
    QCOMPARE(w.f.lblErrCounter->text(), u"65535"_s);
}

// The first tick opens a message whose callback keeps the event loop running for 500 ms, about ten
// intervals. Ticks in that time must be dropped, or each would poll and add a message of its own.
void TestPolling::ticksWhileMessageOpenAreDropped() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.txtStationID->setText(u"x"_s); // every poll would show its message
    w.f.txtTimerSet->setText(u"50"_s);
    // The operator reads the first box for half a second while ticks keep coming.
    w.onMessage = [&w] {
        QTest::qWait(500);
        // Switched off before the message closes, so the bad address cannot raise another box
        // afterwards; an extra one could come only from ticks during the wait.
        w.f.Timer2->setEnabled(false);
    };

    QTest::mouseClick(w.f.cmdOneM, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(w.messages.size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!w.f.MessageOpen, 10000);
    QTest::qWait(200);

    QCOMPARE(w.messageTexts(), QStringList{kStationMessage});
    QCOMPARE(w.port.written.size(), 0);
}

// Creates the QApplication that the window's widgets need. The .moc include below is there because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPolling)
#include "tst_polling.moc"
