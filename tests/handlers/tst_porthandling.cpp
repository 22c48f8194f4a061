// Start-up, port and baud-rate selection, open and close, and the receive event, driven
// through the real window over a fake serial control.
#include "tests/handlers/windowfixture.h"
#include "window/porthandling.h"
#include "window/receiveevent.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

// loadWithPortOpen() gives a loaded window with COM1 open and an empty port log, so a log
// comparison covers what the test itself caused. The start-up tests call window.load() and see the
// whole start-up sequence. LinkReady is the permission that cyclic polling needs; several tests
// clear it first to see whether a handler sets it.
class TestPortHandling : public QObject {
    Q_OBJECT

private slots:
    void startUpOpensPortOneAt9600();
    void startUpWithPortOneUnavailableIsSilent();
    void startUpSurvivesEveryFailingPortStep_data();
    void startUpSurvivesEveryFailingPortStep();

    void portSelectionClosesThenOpensChosenPort_data();
    void portSelectionClosesThenOpensChosenPort();
    void portSelectionSkipsFailingSteps_data();
    void portSelectionSkipsFailingSteps();
    void portSelectionWithoutEntryAsksForOne();
    void pickingAnEntryWithTheKeyboardSelectsThePort();
    void typingIntoTheListsChangesNothing();

    void baudSelectionReopensOnlyAnOpenPort_data();
    void baudSelectionReopensOnlyAnOpenPort();

    void openButton_data();
    void openButton();
    void closeButton_data();
    void closeButton();

    void receiveBeforeAnyRequestShowsAndCounts();
    void otherEventKindOnlyCounts();
    void pollReplyFillsValueRows();
    void addressReplyFillsBothAddressBoxes();
    void moreBytesThanThresholdAreAllRead();
    void failedReadShowsEmptyReply();
};

// The full log fixes the order of start-up. The baud-rate selection runs while the port is closed,
// so it writes Settings and nothing else; the port's own set-up follows, and the COM1 selection
// comes last and opens it. No PortOpen=false appears, since there is nothing to close.
void TestPortHandling::startUpOpensPortOneAt9600() {
    WindowFixture w;
    w.window.load();

    const QStringList expected{
        u"Settings=9600,N,8,1"_s, // the baud-rate selection that start-up runs, port closed
        u"CommPort=1"_s, u"InputMode=1"_s, u"InputLen=0"_s, u"InBufferCount=0"_s,
        u"OutBufferCount=0"_s, u"SThreshold=0"_s, u"RThreshold=1"_s, u"InputMode=1"_s,
        u"Settings=9600,N,8,1"_s,
        // the port selection of COM1
        u"CommPort=1"_s, u"Settings=9600,N,8,1"_s, u"PortOpen=true"_s, u"RThreshold=1"_s,
        u"InputMode=1"_s};
    QCOMPARE(w.port.log, expected);
    QVERIFY(w.port.open);
    QCOMPARE(w.f.Combo1->currentText(), u"COM1"_s);
    QCOMPARE(w.f.Combo2->currentText(), u"9600"_s);
    QCOMPARE(w.f.Combo2->count(), 4);
    QCOMPARE(w.f.Combo2->itemText(0), u"2400"_s);
    QCOMPARE(w.f.Combo2->itemText(3), u"19200"_s);
    QCOMPARE(w.f.txtStationID->text(), u"1"_s);
    QCOMPARE(w.f.txtDataLength->text(), u"5"_s);
    QCOMPARE(w.f.CommNum, 1);
    QCOMPARE(w.f.CommRate, 9600);
    QVERIFY(w.f.LinkReady);
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.frontImage(), u"imgConnected"_s); // the design's front image, untouched
}

// A COM1 that cannot be opened stops neither the rest of the selection nor the permission to poll.
// The last two log entries prove that the handler went on after the failed open.
void TestPortHandling::startUpWithPortOneUnavailableIsSilent() {
    WindowFixture w;
    w.port.unopenablePorts = {1};
    w.window.load();

    QVERIFY(w.port.log.contains(u"PortOpen=true (failed)"_s));
    QCOMPARE(w.port.log.mid(w.port.log.size() - 2),
             (QStringList{u"RThreshold=1"_s, u"InputMode=1"_s}));
    QVERIFY(!w.port.open);
    QVERIFY(w.f.LinkReady);
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
}

// A bare name makes writing that property fail, a name with a question mark makes reading it fail.
// PortOpen covers both opening and closing.
void TestPortHandling::startUpSurvivesEveryFailingPortStep_data() {
    QTest::addColumn<QString>("operation");
    for (const char* op :
         {"CommPort", "Settings", "InputMode", "InputLen", "InBufferCount", "OutBufferCount",
          "SThreshold", "RThreshold", "PortOpen", "PortOpen?", "CommPort?"})
        QTest::newRow(op) << QString::fromLatin1(op);
}

// Whether the port ends up open depends on the failing step, so that is not checked; the
// permission, the silence and the filled fields must hold in every row.
void TestPortHandling::startUpSurvivesEveryFailingPortStep() {
    QFETCH(QString, operation);
    WindowFixture w;
    w.port.failing = {operation};
    w.window.load();

    QVERIFY(w.f.LinkReady);
    QVERIFY(w.messages.isEmpty());
    QCOMPARE(w.f.txtDataLength->text(), u"5"_s);
    QCOMPARE(w.f.Combo1->currentText(), u"COM1"_s);
}

// Entries count from 0, so entry 4 is COM5 and entry 24 is COM25. The old port is closed before
// the new one is tried, which is why a missing COM25 leaves nothing open. Picking the current
// entry again runs the same sequence.
void TestPortHandling::portSelectionClosesThenOpensChosenPort_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<QSet<int>>("unopenable");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<bool>("openAfter");

    QTest::newRow("COM5 free: old port closed, new one opened")
        << 4 << QSet<int>{}
        << QStringList{u"PortOpen=false"_s, u"CommPort=5"_s,   u"Settings=9600,N,8,1"_s,
                       u"PortOpen=true"_s,  u"RThreshold=1"_s, u"InputMode=1"_s}
        << true;
    QTest::newRow("COM25 missing: both closed, nothing reported")
        << 24 << QSet<int>{25}
        << QStringList{u"PortOpen=false"_s,         u"CommPort=25"_s,  u"Settings=9600,N,8,1"_s,
                       u"PortOpen=true (failed)"_s, u"RThreshold=1"_s, u"InputMode=1"_s}
        << false;
    QTest::newRow("COM1 again: closed and reopened")
        << 0 << QSet<int>{}
        << QStringList{u"PortOpen=false"_s, u"CommPort=1"_s,   u"Settings=9600,N,8,1"_s,
                       u"PortOpen=true"_s,  u"RThreshold=1"_s, u"InputMode=1"_s}
        << true;
}

void TestPortHandling::portSelectionClosesThenOpensChosenPort() {
    QFETCH(int, entry);
    QFETCH(QSet<int>, unopenable);
    QFETCH(QStringList, expectedLog);
    QFETCH(bool, openAfter);

    WindowFixture w;
    w.loadWithPortOpen();
    w.f.LinkReady = false;
    w.port.unopenablePorts = unopenable;

    // Setting the index in code must not run the selection by itself: the expected log holds a
    // single pass, and that comes from the direct call.
    w.f.Combo1->setCurrentIndex(entry);
    Combo1_Click(w.f);

    QCOMPARE(w.port.log, expectedLog);
    QCOMPARE(w.port.open, openAfter);
    QCOMPARE(w.f.CommNum, entry + 1);
    QVERIFY(w.f.LinkReady); // set whether or not the port opened
    QVERIFY(w.messages.isEmpty());
}

// Each row makes one operation fail and shows how far the handler still gets. CommNum is read back
// from the control, not taken from the list, so it can stay at 1 although entry 2, COM3, was
// picked.
void TestPortHandling::portSelectionSkipsFailingSteps_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("commNum");
    QTest::addColumn<bool>("linkReady");

    // Still open on COM1: the port cannot change, and the handler stops at "already open"
    // before it would permit polling.
    QTest::newRow("close fails") << u"PortOpen"_s
                                 << QStringList{u"PortOpen=false (failed)"_s,
                                                u"CommPort=3 (failed)"_s, u"Settings=9600,N,8,1"_s}
                                 << 1 << false;
    // The control stays on port 1, so the open that follows reopens COM1 although the list shows
    // COM3.
    QTest::newRow("CommPort fails")
        << u"CommPort"_s
        << QStringList{u"PortOpen=false"_s, u"CommPort=3 (failed)"_s, u"Settings=9600,N,8,1"_s,
                       u"PortOpen=true"_s,  u"RThreshold=1"_s,        u"InputMode=1"_s}
        << 1 << true;
    // The control is on port 3 and opens it, but without the read CommNum keeps its earlier 1.
    QTest::newRow("reading CommPort back fails")
        << u"CommPort?"_s
        << QStringList{u"PortOpen=false"_s, u"CommPort=3"_s,   u"Settings=9600,N,8,1"_s,
                       u"PortOpen=true"_s,  u"RThreshold=1"_s, u"InputMode=1"_s}
        << 1 << true;
    // The open is still tried after refused settings, unlike with the open button, which gives up
    // there.
    QTest::newRow("Settings fails")
        << u"Settings"_s
        << QStringList{u"PortOpen=false"_s, u"CommPort=3"_s,   u"Settings=9600,N,8,1 (failed)"_s,
                       u"PortOpen=true"_s,  u"RThreshold=1"_s, u"InputMode=1"_s}
        << 3 << true;
    QTest::newRow("RThreshold fails")
        << u"RThreshold"_s << QStringList{u"PortOpen=false"_s,        u"CommPort=3"_s,
                                          u"Settings=9600,N,8,1"_s,   u"PortOpen=true"_s,
                                          u"RThreshold=1 (failed)"_s, u"InputMode=1"_s}
        << 3 << true;
    // CommPort=3 is refused as well, because COM1 is in fact still open.
    QTest::newRow("reading PortOpen fails")
        << u"PortOpen?"_s
        << QStringList{u"CommPort=3 (failed)"_s, u"Settings=9600,N,8,1"_s,
                       u"PortOpen=true (failed)"_s, u"RThreshold=1"_s, u"InputMode=1"_s}
        << 1
        << true; // unknown state counts as closed: no close, and the open of an open port fails
}

void TestPortHandling::portSelectionSkipsFailingSteps() {
    QFETCH(QString, operation);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, commNum);
    QFETCH(bool, linkReady);

    WindowFixture w;
    w.loadWithPortOpen();
    w.f.LinkReady = false;
    w.port.failing = {operation};

    w.f.Combo1->setCurrentIndex(2);
    Combo1_Click(w.f);

    QCOMPARE(w.port.log, expectedLog);
    QCOMPARE(w.f.CommNum, commNum);
    QCOMPARE(w.f.LinkReady, linkReady);
    QVERIFY(w.messages.isEmpty());
}

// Index -1 leaves the list without a choice. The close comes first, so the operator is left with a
// closed port, and the handler stops before it would write Settings or permit polling.
void TestPortHandling::portSelectionWithoutEntryAsksForOne() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.LinkReady = false;

    w.f.Combo1->setCurrentIndex(-1);
    Combo1_Click(w.f);

    QCOMPARE(w.messages, (QList<RecordedMessage>{{u"请选择端口"_s, MessageKind::Notice}}));
    QCOMPARE(w.port.log, QStringList{u"PortOpen=false"_s}); // closed before the question
    QVERIFY(!w.f.LinkReady);
}

// Covers what the direct calls skip: a key press in the list has to reach the selection handler on
// its own. One Down from COM1 picks COM2. The window is shown first so that the list can take
// focus and keys.
void TestPortHandling::pickingAnEntryWithTheKeyboardSelectsThePort() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));

    w.f.Combo1->setFocus();
    QTest::keyClick(w.f.Combo1, Qt::Key_Down);

    QCOMPARE(w.f.Combo1->currentText(), u"COM2"_s);
    QCOMPARE(w.port.port, 2);
    QVERIFY(w.port.log.contains(u"CommPort=2"_s));
    QVERIFY(w.port.open);
}

// Both texts go into both lists, so each list gets one that could match an entry (com3 or 19200)
// and one that cannot. Return and the loss of focus are moments at which an editable QComboBox may
// act on typed text; neither may touch the port.
void TestPortHandling::typingIntoTheListsChangesNothing() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));

    for (QComboBox* list : {w.f.Combo1, w.f.Combo2}) {
        list->setFocus();
        // Selected so that the typed text replaces the entry instead of being added to it.
        list->lineEdit()->selectAll();
        QTest::keyClicks(list, u"com3"_s);
        QTest::keyClick(list, Qt::Key_Return);
        list->lineEdit()->selectAll();
        QTest::keyClicks(list, u"19200"_s);
        QTest::keyClick(list, Qt::Key_Return);
    }
    w.f.txtFunID->setFocus(); // focus leaves the lists
    QCoreApplication::processEvents();

    QCOMPARE(w.port.log, QStringList{});
    QCOMPARE(w.f.CommRate, 9600);
    QCOMPARE(w.f.CommNum, 1);
}

// An open port is closed around the Settings write and opened again; a closed one gets the new
// settings and stays closed. RThreshold and InputMode are not written again here, unlike in a port
// selection.
void TestPortHandling::baudSelectionReopensOnlyAnOpenPort_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QStringList>("expectedLog");

    QTest::newRow("open: reopened at the new rate")
        << true << QStringList{u"PortOpen=false"_s, u"Settings=19200,N,8,1"_s, u"PortOpen=true"_s};
    QTest::newRow("closed: kept for the next open")
        << false << QStringList{u"Settings=19200,N,8,1"_s};
}

void TestPortHandling::baudSelectionReopensOnlyAnOpenPort() {
    QFETCH(bool, openBefore);
    QFETCH(QStringList, expectedLog);

    WindowFixture w;
    w.loadWithPortOpen();
    if (!openBefore) {
        w.port.open = false;
    }
    w.f.LinkReady = false;

    w.f.Combo2->setCurrentIndex(3);
    Combo2_Click(w.f);

    QCOMPARE(w.port.log, expectedLog);
    QCOMPARE(w.f.CommRate, 19200);
    QCOMPARE(w.port.open, openBefore);
    QVERIFY(!w.f.LinkReady); // the baud rate leaves polling permission alone
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
    QVERIFY(w.messages.isEmpty());
}

// The failing column holds an operation name, except for "open", which openButton() turns into an
// unopenable COM1. The separate word is needed because a failing PortOpen would fail the close as
// well, as in the last row. An open port is reopened without a new Settings write.
void TestPortHandling::openButton_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QString>("front");
    QTest::addColumn<bool>("warned");

    QTest::newRow("closed: settings, then open")
        << false << QString() << QStringList{u"Settings=9600,N,8,1"_s, u"PortOpen=true"_s} << true
        << u"imgConnected"_s << false;
    QTest::newRow("open: closed and reopened")
        << true << QString() << QStringList{u"PortOpen=false"_s, u"PortOpen=true"_s} << true
        << u"imgConnected"_s << false;
    QTest::newRow("held by another program: warning, stays closed")
        << false << u"open"_s << QStringList{u"Settings=9600,N,8,1"_s, u"PortOpen=true (failed)"_s}
        << false << u"imgNotConnected"_s << true;
    QTest::newRow("settings refused: no open attempted")
        << false << u"Settings"_s << QStringList{u"Settings=9600,N,8,1 (failed)"_s} << false
        << u"imgNotConnected"_s << true;
    // The lamp follows the attempt, not the port: it shows not connected while the port stays
    // open.
    QTest::newRow("close fails: warning, still open")
        << true << u"PortOpen"_s << QStringList{u"PortOpen=false (failed)"_s} << true
        << u"imgNotConnected"_s << true;
}

void TestPortHandling::openButton() {
    QFETCH(bool, openBefore);
    QFETCH(QString, failing);
    QFETCH(QStringList, expectedLog);
    QFETCH(bool, openAfter);
    QFETCH(QString, front);
    QFETCH(bool, warned);

    WindowFixture w;
    w.loadWithPortOpen();
    w.port.open = openBefore;
    // Neither expected image is in front beforehand, so the handler itself must have raised the
    // one that is compared.
    w.f.ImgYellow->raise();
    if (failing == u"open"_s)
        w.port.unopenablePorts = {1};
    else if (!failing.isEmpty())
        w.port.failing = {failing};
    w.f.LinkReady = false;

    QTest::mouseClick(w.f.cmdCom, Qt::LeftButton);

    QCOMPARE(w.port.log, expectedLog);
    QCOMPARE(w.port.open, openAfter);
    QCOMPARE(w.frontImage(), front);
    QVERIFY(!w.f.LinkReady); // opening does not permit polling
    const QList<RecordedMessage> warning{{u"串口已打开或被占用！"_s, MessageKind::OpenFailed}};
    QCOMPARE(w.messages, warned ? warning : QList<RecordedMessage>{});
}

void TestPortHandling::closeButton_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::newRow("open") << true << QStringList{u"PortOpen=false"_s};
    QTest::newRow("already closed") << false << QStringList{};
}

// The lamp changes even when there was nothing to close. LinkReady, set at start-up, stays set:
// closing does not withdraw the permission to poll, a poll that meets the closed port does.
void TestPortHandling::closeButton() {
    QFETCH(bool, openBefore);
    QFETCH(QStringList, expectedLog);

    WindowFixture w;
    w.loadWithPortOpen();
    w.port.open = openBefore;

    QTest::mouseClick(w.f.Command1, Qt::LeftButton);

    QCOMPARE(w.port.log, expectedLog);
    QVERIFY(!w.port.open);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
    QVERIFY(w.f.LinkReady);
    QVERIFY(w.messages.isEmpty());
}

// Without a request the threshold is still the 1 from start-up. The three bytes arrive together
// and count as one event. They are shown and the lamp changes, but the value and address boxes
// keep their contents, since no request has said how to read the bytes.
void TestPortHandling::receiveBeforeAnyRequestShowsAndCounts() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.imgNotConnected->raise();

    QVERIFY(w.port.receive(QByteArray::fromHex("01 02 FA")));
    QTRY_COMPARE(w.f.lblErrCounter->text(), u"1"_s);

    QCOMPARE(w.f.txtState->toPlainText(), u" 01 02 FA"_s);
    QCOMPARE(w.f.EventCount, 1);
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
    QCOMPARE(w.f.txtValue[0]->text(), u"0"_s);
    QCOMPARE(w.f.txtSetID[0]->text(), u"1"_s);
    QCOMPARE(w.port.log, (QStringList{u"Input"_s, u"InBufferCount=0"_s}));
}

// A framing event is counted like any received data, but reading the input, showing it and
// changing the lamp are left out. The empty log shows that Input was not read.
void TestPortHandling::otherEventKindOnlyCounts() {
    WindowFixture w;
    w.loadWithPortOpen();
    w.f.txtState->setPlainText(u" 11"_s);
    w.f.imgNotConnected->raise();

    w.port.raiseEvent(CommControl::kCommEventFrame);
    QTRY_COMPARE(w.f.lblErrCounter->text(), u"1"_s);

    QCOMPARE(w.f.txtState->toPlainText(), u" 11"_s);
    QCOMPARE(w.frontImage(), u"imgNotConnected"_s);
    QCOMPARE(w.port.log, QStringList{});
}

// The first four registers hold hundredths: 09 C4 is 2500, shown as 25.00, and FF 38 read as
// signed 16 bits is -200, shown as -2.00. The fifth, 25 80, is the baud rate and appears unscaled
// as 9600.
void TestPortHandling::pollReplyFillsValueRows() {
    WindowFixture w;
    w.loadWithPortOpen();
    QTest::mouseClick(w.f.comDoOnce, Qt::LeftButton); // threshold 15, reply mode 1

    // 25.00 °C, 60.00 %Rh, offsets +2.00 and -2.00, 9600 baud; CRC from a reference tool
    const QByteArray reply = QByteArray::fromHex("01 03 0A 09 C4 17 70 00 C8 FF 38 25 80 EC 48");
    QVERIFY(w.port.receive(reply.left(14)));
    // Gives an event raised too early the time to arrive before the count is checked.
    QTest::qWait(20);
    QCOMPARE(w.f.lblErrCounter->text(), u"0"_s); // below the threshold: no event yet
    QVERIFY(w.port.receive(reply.right(1)));
    QTRY_COMPARE(w.f.lblErrCounter->text(), u"1"_s);

    // Fifteen bytes at three characters each: a blank and two hex digits.
    QCOMPARE(w.f.txtState->toPlainText().size(), 45);
    const QStringList rows{u"25.00"_s, u"60.00"_s, u"2.00"_s, u"-2.00"_s, u"9600"_s};
    for (int i = 0; i < 5; ++i)
        QCOMPARE(w.f.txtValue[static_cast<std::size_t>(i)]->text(), rows[i]);
    QCOMPARE(w.f.txtValue[5]->text(), u"0"_s);
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
}

// The reply has the shape of a poll reply, function 03 with one register, yet it fills the address
// boxes and leaves the value rows alone: the reply mode set by the last request decides, not the
// bytes. The frame has seven bytes, one more than the threshold.
void TestPortHandling::addressReplyFillsBothAddressBoxes() {
    WindowFixture w;
    w.loadWithPortOpen();
    QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton); // reply mode 6, threshold 6

    QVERIFY(w.port.receive(QByteArray::fromHex("05 03 02 00 05 89 87")));
    QTRY_COMPARE(w.f.txtSetID[0]->text(), u"5"_s);
    QCOMPARE(w.f.txtStationID->text(), u"5"_s);
    QCOMPARE(w.f.txtState->toPlainText(), u" 05 03 02 00 05 89 87"_s);
    QCOMPARE(w.f.txtValue[0]->text(), u"0"_s);
}

// The threshold decides when the event comes, not how much is read: ten bytes arrive against a
// threshold of 6 and the input buffer ends up empty. The address is the first byte, 07; the bytes
// after the frame are shown but do not disturb it.
void TestPortHandling::moreBytesThanThresholdAreAllRead() {
    WindowFixture w;
    w.loadWithPortOpen();
    QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);

    QVERIFY(w.port.receive(QByteArray::fromHex("07 06 0B 00 00 05 4B 8B 99 98")));
    QTRY_COMPARE(w.f.txtState->toPlainText(), u" 07 06 0B 00 00 05 4B 8B 99 98"_s);
    QCOMPARE(w.f.txtSetID[0]->text(), u"7"_s);
    QVERIFY(w.port.inputBuffer.isEmpty());
}

// A failed read is handled as a reply of no bytes: the event is counted and the lamp shows
// connected, while the reply box is empty and the address box keeps its 1.
void TestPortHandling::failedReadShowsEmptyReply() {
    WindowFixture w;
    w.loadWithPortOpen();
    QTest::mouseClick(w.f.cmdReadAdd, Qt::LeftButton);
    w.f.imgNotConnected->raise();
    w.port.failing = {u"Input"_s};

    QVERIFY(w.port.receive(QByteArray::fromHex("05 03 02 00 05 89 87")));
    QTRY_COMPARE(w.f.lblErrCounter->text(), u"1"_s);

    QCOMPARE(w.f.txtState->toPlainText(), QString());
    QCOMPARE(w.f.txtSetID[0]->text(), u"1"_s); // an empty reply carries no address
    QCOMPARE(w.frontImage(), u"imgConnected"_s);
}

// The tests use widgets, focus and key events, so a full QApplication is created, not just a core
// application.
QTEST_MAIN(TestPortHandling)
#include "tst_porthandling.moc"
