// The window as a technician sees it on a real X server: every list's drop-down shows its
// entries whole, every list field shows its text from the first character, and the window
// manager shows every caption exactly (read with xprop). Saves screenshots to look at:
// the main window after a poll, the opened port list, both message boxes and the window on
// a dark desktop. CTest runs it under Xvfb at 100 %, 150 % and 200 % (QT_SCALE_FACTOR).

#include "tests/support/desktop.h"
#include "tests/support/fakecommcontrol.h"
#include "tests/support/inkpixels.h"
#include "window/applicationidentity.h"
#include "window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QColor kWhite(0xFF, 0xFF, 0xFF);
constexpr int kPatience = 20000; // ms: a loaded machine may take its time to map a window

// The ink of a text drawn black on white in the given font, measured as the screen would
// show it at the given pixel ratio: the width a field must show for the text to be whole.
int ReferenceInkWidth(const QString& text, const QFont& font, qreal dpr) {
    const QFontMetrics fm(font);
    QImage image((QSizeF(fm.horizontalAdvance(text) + 20, fm.height() + 10) * dpr).toSize(),
                 QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QPointF(10, 5 + fm.ascent()), text);
    p.end();
    return InkBounds(image, kWhite).width();
}

} // namespace

class TestWindowScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void captions_data();
    void captions();
    void listFieldsShowTheirTextFromTheStart_data();
    void listFieldsShowTheirTextFromTheStart();
    void dropDownsShowTheirEntriesWhole_data();
    void dropDownsShowTheirEntriesWhole();
    void mainWindowAfterAPoll();
    void darkDesktop();

private:
    void save(const QPixmap& shot, const QString& file);
    QPixmap screenArea(QRect logical) const;
    void whileBoxIsUp(const std::function<void(QMessageBox*)>& look);
    void answerBox();

    QDir m_shots;
    std::function<void(QMessageBox*)> m_lookAtBox;
    std::unique_ptr<FakeCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
};

void TestWindowScreen::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY2(!QStandardPaths::findExecutable(u"xprop"_s).isEmpty(),
             "xprop (Debian package x11-utils) reads the captions");
    const QString shots = qEnvironmentVariable("KV_SCREENSHOTS");
    QVERIFY2(!shots.isEmpty(), "KV_SCREENSHOTS names the folder for the screenshots");
    QVERIFY(QDir().mkpath(shots));
    m_shots.setPath(shots);
    SetApplicationIdentity(); // as the tool does
}

// The window after start-up, shown and active, as the tool starts it.
void TestWindowScreen::init() {
    m_port = std::make_unique<FakeCommControl>();
    m_window = std::make_unique<MainWindow>(*m_port);
    m_window->load();
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), kPatience));
}

void TestWindowScreen::cleanup() {
    m_lookAtBox = nullptr;
    m_window.reset();
    m_port.reset();
}

void TestWindowScreen::save(const QPixmap& shot, const QString& file) {
    QVERIFY(!shot.isNull());
    QVERIFY2(shot.save(m_shots.filePath(file)), qPrintable(m_shots.filePath(file)));
}

// What the X server shows in a rectangle of the screen (logical pixels), popups included.
QPixmap TestWindowScreen::screenArea(QRect logical) const {
    QScreen* screen = m_window->screen();
    return screen->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height());
}

// Runs look on the next message box once it is on screen, then answers it with OK.
void TestWindowScreen::whileBoxIsUp(const std::function<void(QMessageBox*)>& look) {
    m_lookAtBox = look;
    QTimer::singleShot(0, this, &TestWindowScreen::answerBox);
}

void TestWindowScreen::answerBox() {
    if (!m_lookAtBox)
        return; // the test is over
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !QTest::qWaitForWindowExposed(box, 100)) {
        QTimer::singleShot(20, this, &TestWindowScreen::answerBox);
        return;
    }
    QTest::qWait(100); // let the box finish drawing
    const auto look = std::exchange(m_lookAtBox, nullptr);
    look(box);
    box->button(QMessageBox::Ok)->click();
}

void TestWindowScreen::captions_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("main window") << u"main"_s << u"KV4627S 温湿度传感器工具软件V14.11.13"_s;
    QTest::newRow("warning box of a failed open") << u"warning"_s << u"出错提示"_s;
    QTest::newRow("notice box") << u"notice"_s << u"KV4627S 温湿度传感器工具软件V14.11.13"_s;
}

// The boxes come up through the handlers, as the operator meets them.
void TestWindowScreen::captions() {
    QFETCH(QString, window);
    QFETCH(QString, caption);
    FrmMain& f = m_window->form();
    if (window == u"main") {
        QCOMPARE(WindowManagerCaption(m_window.get()), caption);
        return;
    }

    QString seen;
    QPixmap shot;
    whileBoxIsUp([&](QMessageBox* box) {
        seen = WindowManagerCaption(box);
        shot = screenArea(box->frameGeometry());
    });
    if (window == u"warning") {
        m_port->unopenablePorts.insert(1); // another program took port 1
        f.cmdCom->click();
    } else {
        f.Command1->click();
        f.comDoOnce->click(); // the poll finds the port closed
    }
    QCOMPARE(seen, caption);
    save(shot, window + u"-box.png"_s);
}

void TestWindowScreen::listFieldsShowTheirTextFromTheStart_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("entry");       // -1: as start-up left it
    QTest::addColumn<bool>("byOperator"); // picked in the drop-down, else selected by code
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fontPoints"); // 0: the window's font
    QTest::newRow("port list after start-up") << u"Combo1"_s << -1 << false << u"COM1"_s << 0;
    QTest::newRow("baud rates after start-up") << u"Combo2"_s << -1 << false << u"9600"_s << 0;
    QTest::newRow("parity as designed") << u"Combo3"_s << -1 << false << u"无校验"_s << 0;
    QTest::newRow("data bits as designed") << u"Combo4"_s << -1 << false << u"8"_s << 0;
    QTest::newRow("stop bits as designed") << u"Combo5"_s << -1 << false << u"1"_s << 0;
    QTest::newRow("code selects COM12") << u"Combo1"_s << 11 << false << u"COM12"_s << 0;
    QTest::newRow("code selects COM25") << u"Combo1"_s << 24 << false << u"COM25"_s << 0;
    QTest::newRow("code selects 19200") << u"Combo2"_s << 3 << false << u"19200"_s << 0;
    QTest::newRow("operator picks COM12") << u"Combo1"_s << 11 << true << u"COM12"_s << 0;
    QTest::newRow("operator picks 19200") << u"Combo2"_s << 3 << true << u"19200"_s << 0;
    // A text wider than its field still shows its start; only its end is cut off.
    QTest::newRow("code selects COM12, too wide for the field")
        << u"Combo1"_s << 11 << false << u"COM12"_s << 12;
    QTest::newRow("operator picks COM12, too wide for the field")
        << u"Combo1"_s << 11 << true << u"COM12"_s << 12;
}

// The field's ink is as wide as the whole text's: nothing cut off at either side.
void TestWindowScreen::listFieldsShowTheirTextFromTheStart() {
    QFETCH(QString, list);
    QFETCH(int, entry);
    QFETCH(bool, byOperator);
    QFETCH(QString, text);
    QFETCH(int, fontPoints);
    auto* combo = m_window->findChild<QComboBox*>(list);
    QVERIFY(combo);
    if (fontPoints > 0) {
        QFont large = combo->font();
        large.setPointSize(fontPoints);
        combo->setFont(large);
    }

    if (entry >= 0 && byOperator) {
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QVERIFY(QTest::qWaitForWindowExposed(view->window(), kPatience));
        const QModelIndex index = combo->model()->index(entry, combo->modelColumn());
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), kPatience);
    } else if (entry >= 0) {
        combo->setCurrentIndex(entry);
    }
    QCOMPARE(combo->currentText(), text);

    // Without the caret, which blinks in the field that has the focus.
    m_window->form().txtFunID->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(!combo->lineEdit()->hasFocus(), kPatience);
    QTest::qWait(50);
    const QImage field = combo->lineEdit()->grab().toImage();
    const qreal dpr = field.devicePixelRatio();
    const QRect ink = InkBounds(field, MostCommonColour(field));
    const QString where =
        u"ink from %1 to %2 in %3"_s.arg(ink.left()).arg(ink.right()).arg(field.width());
    QVERIFY2(ink.left() > 0, qPrintable(where)); // the first character is not cut
    if (fontPoints > 0)
        return;
    QVERIFY2(ink.right() < field.width() - 1, qPrintable(where));
    const int whole = ReferenceInkWidth(text, combo->lineEdit()->font(), dpr);
    QVERIFY2(qAbs(ink.width() - whole) <= qCeil(dpr),
             qPrintable(u"%1 pixels of ink, %2 for the whole text"_s.arg(ink.width()).arg(whole)));
}

void TestWindowScreen::dropDownsShowTheirEntriesWhole_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("widest");
    QTest::newRow("ports") << u"Combo1"_s << u"COM20"_s;
    QTest::newRow("baud rates") << u"Combo2"_s << u"19200"_s;
    QTest::newRow("parity") << u"Combo3"_s << u"无校验"_s;
    QTest::newRow("data bits") << u"Combo4"_s << u"8"_s;
    QTest::newRow("stop bits") << u"Combo5"_s << u"1"_s;
}

// Every entry gets the width it asks to be drawn unshortened, and the widest one shows all
// its ink on screen.
void TestWindowScreen::dropDownsShowTheirEntriesWhole() {
    QFETCH(QString, list);
    QFETCH(QString, widest);
    auto* combo = m_window->findChild<QComboBox*>(list);
    QVERIFY(combo);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QWidget* popup = view->window();
    QVERIFY(QTest::qWaitForWindowExposed(popup, kPatience));
    QTest::qWait(100);

    QVERIFY(m_window->screen()->geometry().contains(popup->frameGeometry()));
    for (int row = 0; row < combo->count(); ++row) {
        const QModelIndex index = combo->model()->index(row, combo->modelColumn());
        QVERIFY2(
            view->viewport()->width() >= view->sizeHintForIndex(index).width(),
            qPrintable(u"%1 needs %2 pixels, the drop-down has %3"_s.arg(
                index.data().toString(), QString::number(view->sizeHintForIndex(index).width()),
                QString::number(view->viewport()->width()))));
    }

    const int row = combo->findText(widest);
    QVERIFY(row >= 0);
    const QModelIndex index = combo->model()->index(row, combo->modelColumn());
    view->scrollTo(index);
    QTest::qWait(50);
    const QImage items = view->viewport()->grab().toImage();
    const qreal dpr = items.devicePixelRatio();
    const QRect item = view->visualRect(index);
    // The item's own pixels, clear of its neighbours' rounded edges.
    const QRect itemPixels = QRectF(QPointF(item.topLeft()) * dpr, QSizeF(item.size()) * dpr)
                                 .toRect()
                                 .adjusted(0, 1, 0, -1) &
                             items.rect();
    const QRect ink = InkBounds(items, MostCommonColour(items, itemPixels), itemPixels);
    const int whole = ReferenceInkWidth(widest, view->font(), dpr);
    QVERIFY2(qAbs(ink.width() - whole) <= qCeil(dpr),
             qPrintable(u"%1 pixels of ink, %2 for the whole entry"_s.arg(ink.width()).arg(whole)));

    if (list == u"Combo1") {
        view->scrollTo(combo->model()->index(0, combo->modelColumn()));
        QTest::qWait(50);
        save(screenArea(m_window->frameGeometry().united(popup->frameGeometry())),
             u"port-list-open.png"_s);
    }
    combo->hidePopup();
}

// A poll and its reply, as a technician sees them.
void TestWindowScreen::mainWindowAfterAPoll() {
    FrmMain& f = m_window->form();
    f.comDoOnce->click();
    QVERIFY(m_port->receive(QByteArray::fromHex("01030A00FA01F4000000002580 1B49")));
    QTRY_VERIFY_WITH_TIMEOUT(!f.txtState->toPlainText().isEmpty(), kPatience);
    QCOMPARE(f.txtCommand->toPlainText(), u"01 03 00 00 00 05 85 C9 00 "_s);
    QTest::qWait(100);
    save(screenArea(m_window->frameGeometry()), u"main-window.png"_s);
}

// Built on a dark desktop, the window keeps its colours, its drop-downs included; a message
// box, like the desktop's own, takes the desktop's colours.
void TestWindowScreen::darkDesktop() {
    cleanup();
    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(DarkDesktopPalette());
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    init();
    FrmMain& f = m_window->form();

    f.Combo1->showPopup();
    QWidget* popup = f.Combo1->view()->window();
    QVERIFY(QTest::qWaitForWindowExposed(popup, kPatience));
    QTest::qWait(100);
    save(screenArea(m_window->frameGeometry().united(popup->frameGeometry())),
         u"dark-desktop-port-list.png"_s);
    const QImage entries = f.Combo1->view()->viewport()->grab().toImage();
    QCOMPARE(MostCommonColour(entries).name(), kWhite.name());
    f.Combo1->hidePopup();

    const QImage label = m_window->findChild<QLabel*>(u"Label3"_s)->grab().toImage();
    QCOMPARE(MostCommonColour(label).name(), u"#e0e0e0"_s);
    const QColor text = StrongestInk(label, MostCommonColour(label));
    QVERIFY2(text.lightness() < 64, qPrintable(text.name()));

    QPixmap shot;
    whileBoxIsUp([&](QMessageBox* box) {
        shot = screenArea(m_window->frameGeometry().united(box->frameGeometry()));
    });
    f.Command1->click();
    f.comDoOnce->click(); // the poll finds the port closed
    save(shot, u"dark-desktop.png"_s);
}

QTEST_MAIN(TestWindowScreen)
#include "tst_windowscreen.moc"
