// What the window does with the operator's input and the serial control's events: which
// actions reach a handler (picking a list entry, clicks, ticks, OnComm) and which must not
// (typing into a list's field), the poll timer, and the message boxes.

#include "desktoplanguage/desktoplanguage.h"
#include "tests/support/fakecommcontrol.h"
#include "window/applicationidentity.h"
#include "window/mainwindow.h"
#include "window/messagebox.h"
#include "window/statusimages.h"
#include "window/toolkittimer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One call to the form's MsgBox hook, as the recorder set in init() keeps it, so a test can count
// messages without a box opening.
struct Message {
    QString text;
    MessageKind kind;
};

// Answers the next modal message box with OK once it is up, and keeps what it showed.
struct BoxAnswer {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Pointers to the box's own buttons: after the box has closed only their number is read, and
    // the captions are taken from buttonTexts.
    QList<QAbstractButton*> buttons;
    QStringList buttonTexts;
    bool modal = false;

    // Call this before the code that opens the box, since that call does not return until the box
    // is answered. The timer then fires inside the box's own event loop. The lambda keeps this
    // object's address, so the object has to outlive the box.
    void armFor(QObject* context) {
        QTimer::singleShot(0, context, [this, context] { poll(context); });
    }
    void poll(QObject* context) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No message box is in front yet, or the modal widget is of another type: look again in 10
        // ms instead of blocking, which leaves the event loop free to bring the box up.
        if (!box) {
            QTimer::singleShot(10, context, [this, context] { poll(context); });
            return;
        }
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttons = box->buttons();
        for (const QAbstractButton* button : std::as_const(buttons))
            buttonTexts << button->text();
        modal = box->isModal();
        // The click ends the box, so everything worth keeping has to be read before this line.
        box->button(QMessageBox::Ok)->click();
    }
};

} // namespace

// QTest runs each private slot as a test, with init() and cleanup() around it. For a test with a
// _data slot they run around each row, so no row inherits the window or port of the one before.
class TestWindowBehaviour : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typingIntoAListSelectsNothing_data();
    void typingIntoAListSelectsNothing();
    void arrowKeysPickAnEntry();
    void popupPicksAnEntry();
    void buttonsReachTheirHandlers();
    void setButtonsCarryTheirIndex();
    void commEventReachesItsHandler();
    void timerTicksReachTheirHandler();

    void toolkitTimer();
    void messageBoxes_data();
    void messageBoxes();
    void windowShowsItsMessagesInABox();
    void standardButtonsInTheDesktopLanguage_data();
    void standardButtonsInTheDesktopLanguage();

private:
    // Stands outside the slots section so that QTest does not take it for a test of its own.
    void startUp();

    // Declared before the window, which works on this port by reference: members are destroyed in
    // reverse order, so the port outlives the window here as well.
    std::unique_ptr<FakeCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
    QList<Message> m_messages;
};

void TestWindowBehaviour::init() {
    SetApplicationIdentity();
    m_port = std::make_unique<FakeCommControl>();
    m_window = std::make_unique<MainWindow>(*m_port);
    m_messages.clear();
    // The recorder goes in before load() runs, so a message during start-up is listed here and
    // does not halt the test in a modal box.
    m_window->form().MsgBox = [this](const QString& text, MessageKind kind) {
        m_messages.append({text, kind});
    };
}

void TestWindowBehaviour::cleanup() {
    // The window goes first because it still refers to the port.
    m_window.reset();
    m_port.reset();
}

// Start-up with port 1 free, then the window on screen with the keyboard focus.
void TestWindowBehaviour::startUp() {
    m_window->load();
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Drops what start-up logged, so a later comparison with an empty log speaks only of the
    // test's own input. The written list is not cleared; tests that expect exact counts in it rely
    // on start-up sending nothing.
    m_port->log.clear();
}

void TestWindowBehaviour::typingIntoAListSelectsNothing_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("pressReturn");
    // Each of the seven texts runs twice, once ended with Return and once by moving the focus
    // away, which gives 14 rows.
    for (const char* finish : {"Return", "focus out"}) {
        const bool ret = finish[0] == 'R';
        const auto row = [&](const char* list, const char* typed) {
            QTest::addRow("%s %s, %s", list, typed, finish)
                << QString::fromLatin1(list) << QString::fromLatin1(typed) << ret;
        };
        // The texts include another entry of the list, the same entry in lower case and the one
        // already selected: even an exact match must not count as a choice.
        row("Combo1", "COM2");
        row("Combo1", "com2");
        row("Combo1", "COM1");
        row("Combo1", "COM99");
        row("Combo2", "19200");
        row("Combo2", "2400");
        row("Combo2", "abc");
    }
}

void TestWindowBehaviour::typingIntoAListSelectsNothing() {
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(bool, pressReturn);
    startUp();
    auto* combo = m_window->findChild<QComboBox*>(list);
    QVERIFY(combo);
    const int index = combo->currentIndex();
    const int count = combo->count();
    // The spy is set up before the first key, so a signal sent during typing is counted too.
    QSignalSpy activated(combo, &QComboBox::activated);

    combo->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(combo->hasFocus());
    // With the old text selected, the first key replaces it; otherwise the typed text would be
    // added to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), typed);
    // Shows that the keys reached the field. Without this the checks for no effect below would
    // pass even if nothing had been typed.
    QCOMPARE(combo->currentText(), typed);
    if (pressReturn)
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    else
        m_window->form().txtFunID->setFocus(Qt::TabFocusReason);
    // Return may leave the focus where it is, so only the other case waits for it to move.
    QTRY_VERIFY(pressReturn || !combo->hasFocus());
    // Delivers events still queued, so that a late reaction would show up in the counts below.
    QApplication::processEvents();

    QCOMPARE(activated.count(), 0);
    QCOMPARE(combo->currentIndex(), index);
    // An editable QComboBox by default adds an unknown text as a new entry on Return; the
    // unchanged count shows that this does not happen.
    QCOMPARE(combo->count(), count);
    QCOMPARE(m_port->log, QStringList());
    QCOMPARE(m_messages.size(), 0);
}

void TestWindowBehaviour::arrowKeysPickAnEntry() {
    startUp();
    QComboBox* ports = m_window->form().Combo1;
    QCOMPARE(ports->currentIndex(), 0);
    QSignalSpy activated(ports, &QComboBox::activated);
    ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ports->hasFocus());

    QTest::keyClick(ports, Qt::Key_Down);
    QCOMPARE(activated.count(), 1);
    // The signal's argument is the new index: Down moves from entry 0 to entry 1, which is COM2.
    QCOMPARE(activated.at(0).at(0).toInt(), 1);
    QCOMPARE(ports->currentText(), u"COM2"_s);
    // The port selection ran: port 2 is the one now open.
    QCOMPARE(m_port->port, 2);
    QVERIFY(m_port->open);

    QTest::keyClick(ports, Qt::Key_Up);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(m_port->port, 1);

    // Up on the first entry has nowhere to go and selects nothing.
    m_port->log.clear();
    QTest::keyClick(ports, Qt::Key_Up);
    QCOMPARE(activated.count(), 2);
    QCOMPARE(m_port->log, QStringList());
}

void TestWindowBehaviour::popupPicksAnEntry() {
    startUp();
    QComboBox* rates = m_window->form().Combo2;
    QCOMPARE(rates->currentText(), u"9600"_s);
    QSignalSpy activated(rates, &QComboBox::activated);
    rates->showPopup();
    QAbstractItemView* view = rates->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex entry = rates->model()->index(3, 0);
    QCOMPARE(entry.data().toString(), u"19200"_s);
    // visualRect() gives viewport coordinates, which is why the click goes to the viewport and not
    // to the view.
    const QPoint at = view->visualRect(entry).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTRY_COMPARE(activated.count(), 1);
    QCOMPARE(rates->currentText(), u"19200"_s);
    // The picked rate has reached both the port's settings string and the form's own number.
    QCOMPARE(m_port->settings, u"19200,N,8,1"_s);
    QCOMPARE(m_window->form().CommRate, 19200);
}

void TestWindowBehaviour::buttonsReachTheirHandlers() {
    startUp();
    FrmMain& f = m_window->form();

    // The steps build on each other: start-up left the port open, so it is closed first and opened
    // again before anything is polled.
    f.Command1->click(); // close
    QCOMPARE(FrontImage(f), f.imgNotConnected);
    QVERIFY(!m_port->open);

    f.cmdCom->click(); // open
    QCOMPARE(FrontImage(f), f.imgConnected);
    QVERIFY(m_port->open);

    f.comDoOnce->click(); // one poll
    QCOMPARE(m_port->written.size(), 1);
    QCOMPARE(FrontImage(f), f.ImgYellow);

    f.cmdReadAdd->click(); // address query, to address 250
    QCOMPARE(m_port->written.size(), 2);
    // The first byte sent is the address. The cast matters where char is signed: 250 would
    // otherwise read as -6.
    QCOMPARE(quint8(m_port->written.last().at(0)), quint8(250));

    f.cmdOneM->click(); // start cyclic polling at the designed 1000 ms
    QVERIFY(f.Timer2->isEnabled());
    QCOMPARE(f.Timer2->interval(), 1000);
    // The counter already reads 1 right after the click, without the test waiting for a 1000 ms
    // tick.
    QCOMPARE(f.lblCounter->text(), u"1"_s);
    f.cmdStopOnce->click();
    QVERIFY(!f.Timer2->isEnabled());

    // The hidden address-change button still reaches its handler when clicked from code.
    const qsizetype before = m_port->written.size() + m_messages.size();
    f.cmdChangeID->click();
    // The handler may either send a request or show a message. The sum grows in both cases, so the
    // check holds whichever way it goes.
    QVERIFY(m_port->written.size() + m_messages.size() > before);
}

void TestWindowBehaviour::setButtonsCarryTheirIndex() {
    startUp();
    FrmMain& f = m_window->form();
    // Rows 2 and 3 are the two calibration offsets: valid values, different registers.
    f.txtValue[2]->setText(u"1.5"_s);
    f.txtValue[3]->setText(u"1.5"_s);
    // Button n belongs to row n + 2: cmdSet[0] sends row 2, cmdSet[1] row 3 and cmdSet[2] row 4.
    f.cmdSet[0]->click();
    f.cmdSet[1]->click();
    QCOMPARE(m_messages.size(), 0);
    QCOMPARE(m_port->written.size(), 2);
    // Both rows hold the same text, so a difference between the two requests comes from the index
    // and not from the value.
    QVERIFY(m_port->written.at(0) != m_port->written.at(1));
    // Row 4, the baud rate, refuses 1.5 with a message and writes nothing.
    f.txtValue[4]->setText(u"1.5"_s);
    f.cmdSet[2]->click();
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_port->written.size(), 2);
}

void TestWindowBehaviour::commEventReachesItsHandler() {
    startUp();
    FrmMain& f = m_window->form();
    m_port->raiseEvent(CommControl::kCommEventFrame);
    QTRY_COMPARE(f.lblErrCounter->text(), u"1"_s);
    // Two bytes arrive that raise the error counter from 1 to 2 and are still shown, each as a
    // space and two hex digits.
    QVERIFY(m_port->receive(QByteArray::fromHex("0102")));
    QTRY_COMPARE(f.lblErrCounter->text(), u"2"_s);
    QCOMPARE(f.txtState->toPlainText(), u" 01 02"_s);
}

void TestWindowBehaviour::timerTicksReachTheirHandler() {
    startUp();
    FrmMain& f = m_window->form();
    // Far shorter than the designed 1000 ms, to keep the wait for three requests short.
    f.txtTimerSet->setText(u"50"_s);
    f.cmdOneM->click();
    // Each tick polls: requests keep going out without a click.
    QTRY_VERIFY_WITH_TIMEOUT(m_port->written.size() >= 3, 20000);
    f.cmdStopOnce->click();
}

void TestWindowBehaviour::toolkitTimer() {
    ToolkitTimer timer;
    QSignalSpy ticks(&timer, &ToolkitTimer::timeout);
    // A new timer is enabled but has interval 0. It ticks only when it is enabled and its interval
    // is above zero, and isTicking() reports the two together.
    QVERIFY(timer.isEnabled());
    QCOMPARE(timer.interval(), 0);

    // Enabled with interval 0: no tick at all (a plain zero-interval timer would spin).
    QTest::qWait(200);
    QCOMPARE(ticks.count(), 0);

    // Disabled: an interval alone starts nothing.
    timer.setEnabled(false);
    timer.setInterval(50);
    // 200 ms would hold about four ticks of 50 ms, so a timer that ran by mistake would show.
    QTest::qWait(200);
    QCOMPARE(ticks.count(), 0);
    QVERIFY(!timer.isTicking());

    // The interval set while disabled was kept, so enabling alone starts the ticks.
    timer.setEnabled(true);
    QVERIFY(timer.isTicking());
    QTRY_VERIFY_WITH_TIMEOUT(ticks.count() >= 3, 20000);

    timer.setEnabled(false);
    // Lets anything already queued arrive before the count is taken; from then on the number must
    // stand still.
    QTest::qWait(0);
    const qsizetype stopped = ticks.count();
    QTest::qWait(200);
    QCOMPARE(ticks.count(), stopped);

    // Back to interval 0 while enabled stops the ticks too.
    timer.setEnabled(true);
    timer.setInterval(0);
    QVERIFY(!timer.isTicking());
    // A negative interval counts as no interval, just like 0.
    timer.setInterval(-5);
    QVERIFY(!timer.isTicking());
}

void TestWindowBehaviour::messageBoxes_data() {
    // Kind and icon travel through the table as plain int and are cast back or compared as int in
    // the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("icon");
    QTest::newRow("notice") << int(MessageKind::Notice) << u"请选择端口"_s
                            << u"KV4627S 温湿度传感器工具软件V14.11.13"_s
                            << int(QMessageBox::NoIcon);
    QTest::newRow("failed open") << int(MessageKind::OpenFailed) << u"串口已打开或被占用！"_s
                                 << u"出错提示"_s << int(QMessageBox::Warning);
}

void TestWindowBehaviour::messageBoxes() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(int, icon);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    BoxAnswer answer;
    answer.armFor(this);
    ShowMessageBox(m_window.get(), text, MessageKind(kind));
    QCOMPARE(answer.text, text);
    QCOMPARE(answer.title, title);
    QCOMPARE(int(answer.icon), icon);
    QCOMPARE(answer.buttons.size(), 1);
    QVERIFY(answer.modal);
}

void TestWindowBehaviour::windowShowsItsMessagesInABox() {
    // A fresh window, without the recorder the other tests put in.
    FakeCommControl port;
    // Declared after the port, so it is destroyed before it. It keeps the MsgBox it was built
    // with, and this call therefore opens a real box that has to be answered.
    MainWindow window(port);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BoxAnswer answer;
    answer.armFor(this);
    window.form().MsgBox(u"请选择端口"_s, MessageKind::Notice);
    QCOMPARE(answer.text, u"请选择端口"_s);
    QCOMPARE(answer.buttons.size(), 1);
}

void TestWindowBehaviour::standardButtonsInTheDesktopLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("translated");
    QTest::addColumn<QString>("ok");
    QTest::newRow("Chinese desktop") << u"zh_CN"_s << true << u"确定"_s;
    QTest::newRow("Taiwanese desktop") << u"zh_TW"_s << true << u"確定"_s;
    // The caption is OK here and in the C row alike; the translated column tells them apart, as a
    // translator is expected for English and none for C.
    QTest::newRow("English desktop") << u"en_US"_s << true << u"OK"_s;
    QTest::newRow("C locale: Qt's own texts") << u"C"_s << false << u"OK"_s;
}

// The tool's boxes under Qt's translations loaded as start-up loads them: the standard
// button follows the desktop, the text and the caption stay the tool's own.
void TestWindowBehaviour::standardButtonsInTheDesktopLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, translated);
    QFETCH(QString, ok);
    QTranslator* translator = InstallQtTranslations(QLocale(locale));
    // The guard also runs when a check below returns early; a translator left installed would
    // change the button captions in the rows that follow. For the C locale the pointer is null and
    // there is nothing to remove.
    const auto uninstall = qScopeGuard([translator] {
        if (translator) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    QVERIFY2((translator != nullptr) == translated,
             qPrintable(u"Qt's translations for "_s + locale +
                        u" not as expected: is qt6-translations-l10n installed?"_s));

    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const std::pair<MessageKind, QString> boxes[] = {
        {MessageKind::Notice, u"KV4627S 温湿度传感器工具软件V14.11.13"_s},
        {MessageKind::OpenFailed, u"出错提示"_s},
    };
    for (const auto& [kind, title] : boxes) {
        // A new answer for each box, because poll() appends to buttonTexts and the second box
        // would otherwise list two captions.
        BoxAnswer answer;
        answer.armFor(this);
        ShowMessageBox(m_window.get(), u"串口已打开或被占用！"_s, kind);
        // Comparing with a list of one checks the caption and also that there is no second button.
        QCOMPARE(answer.buttonTexts, QStringList{ok});
        QCOMPARE(answer.text, u"串口已打开或被占用！"_s);
        QCOMPARE(answer.title, title);
    }
}

// Creates the QApplication that widgets need before any test runs.
QTEST_MAIN(TestWindowBehaviour)
#include "tst_windowbehaviour.moc"
