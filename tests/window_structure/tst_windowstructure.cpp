// The window as designed, checked before start-up: every control by its design name, with its
// kind, place, text and visibility, the colours, lists, status lamps and keyboard order.

#include "serial/portnames.h"
#include "serial/porttooltip.h"
#include "tests/support/fakecommcontrol.h"
#include "window/mainwindow.h"
#include "window/statusimages.h"
#include "window/toolkittimer.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A control's place in twips, relative to its container. The tables fill it by position, so the
// order left, top, width, height must stay as it is.
struct TwipRect {
    int left, top, width, height;
};

// Rounds the four values separately, so a width does not depend on where the control starts: {360,
// 240, 1092, 252} becomes (24, 16, 73, 17), from 72.8 and 16.8.
QRect Px(const TwipRect& t) {
    // 15 twips per pixel, rounded to the nearest pixel.
    const auto px = [](int twips) { return qRound(twips / 15.0); };
    // Dividing by 15.0 keeps the fraction; integer division would turn 1092 twips into 72 pixels
    // instead of 73. A whole number of twips never falls exactly half way between two pixels, so
    // no tie arises.
    return {px(t.left), px(t.top), px(t.width), px(t.height)};
}

// The alpha byte is FF because the constant is compared with QColor::rgba() and with grabbed
// pixels whose alpha was forced to FF.
constexpr QRgb kBackground = 0xFFE0E0E0;

} // namespace

// Compares a freshly built window with tables of its design. Qt Test calls a _data slot first to
// fill the rows for the slot of the same name, then runs init(), the test and cleanup() once per
// row, so no row sees what another changed, and a _data slot must not use m_window. init() neither
// calls load() nor shows the window; tests that need pixels, focus or real visibility show it
// themselves. They find controls through control() or through the pointers in form().
class TestWindowStructure : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void window();
    void controls_data();
    void controls();
    void labelColours_data();
    void labelColours();
    void textAlignment_data();
    void textAlignment();
    void byteBoxesWrapWithoutScrolling();
    void combos_data();
    void combos();
    void portListTooltips();
    void accessibleNames_data();
    void accessibleNames();
    void unitFonts();
    void lines();
    void statusImagesAtLoad();
    void lampPixels_data();
    void lampPixels();
    void renderedColours();
    void tabOrder();
    void pollTimerStartsIdle();

private:
    // Searches the whole tree under the window by object name and casts the one match to T. It
    // gives null when the name is absent, when it occurs twice, or when the control is of another
    // class.
    template <typename T = QWidget> T* control(const QString& name) const {
        // Searching for QWidget rather than T means that a second control with the same name
        // counts as a duplicate even if it is of a different kind.
        const QList<QWidget*> found = m_window->findChildren<QWidget*>(name);
        if (found.size() != 1)
            return nullptr;
        return qobject_cast<T*>(found.first());
    }

    // Declared before m_window so that it is destroyed after it: the form's MSComm1 points at this
    // object.
    std::unique_ptr<FakeCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
};

void TestWindowStructure::init() {
    m_port = std::make_unique<FakeCommControl>();
    // load() is left out on purpose here: after it the port list shows COM1, as the screen test
    // expects, and no longer the designed COM4.
    m_window = std::make_unique<MainWindow>(*m_port);
}

void TestWindowStructure::cleanup() {
    // The window goes first, while the port its form points at still exists.
    m_window.reset();
    m_port.reset();
}

// Checks the window's own properties and its links to the form and port, then shows and enlarges
// it to see that the controls stay put.
void TestWindowStructure::window() {
    MainWindow& w = *m_window;
    QCOMPARE(w.objectName(), u"frmMain"_s);
    QCOMPARE(w.windowTitle(), u"KV4627S 温湿度传感器工具软件V14.11.13"_s);
    // The client area without the window manager's frame. The group boxes reach x = 601 (176 +
    // 425) and y = 449 (8 + 441), which leaves a margin of 6 and 5 pixels.
    QCOMPARE(w.size(), QSize(607, 454));
    const Qt::WindowFlags flags = w.windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    // This hint would give the window a thin dialog border on Windows; the window is meant to be
    // resizable, as the last part of this test uses it.
    QVERIFY(!(flags & Qt::MSWindowsFixedSizeDialogHint));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(w.windowIcon().availableSizes().contains(QSize(32, 32)));
    QCOMPARE(w.palette().color(QPalette::Window).rgba(), kBackground);
    QVERIFY(w.autoFillBackground());
    // form() must refer to one lasting object: the tests keep the reference and the control
    // pointers they read from it.
    QCOMPARE(&w.form(), &w.form());
    QCOMPARE(w.form().frmMain, &w);
    // The form must use the port handed to the constructor; otherwise the tests would not be
    // driving the fake one.
    QCOMPARE(w.form().MSComm1, m_port.get());
    QVERIFY(w.form().MsgBox);

    // Resizing moves nothing: the controls keep their designed places.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A frame placed directly in the window and a button nested inside that frame, so movement at
    // either level is noticed.
    const QRect before = control(u"Frame3"_s)->geometry();
    const QRect buttonBefore = w.form().cmdStopOnce->geometry();
    w.resize(900, 700);
    // Delivers pending resize and layout events first; without it a control that moves late would
    // still be compared at its old place.
    QApplication::processEvents();
    QCOMPARE(control(u"Frame3"_s)->geometry(), before);
    QCOMPARE(w.form().cmdStopOnce->geometry(), buttonBefore);
}

// One row per control. Places are relative to the named container, not to the window, and array
// members carry their index in the object name, such as Label5(2).
void TestWindowStructure::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shown");

    // The control's name also serves as the row's name, so a failure names the control. Rows count
    // as shown unless the last argument says otherwise.
    const auto row = [](const QString& name, const char* kind, const QString& container,
                        TwipRect at, const QString& text, bool shown = true) {
        QTest::newRow(name.toUtf8().constData())
            << name << QString::fromLatin1(kind) << container << Px(at) << text << shown;
    };
    const QString window = u"frmMain"_s;
    row(u"Frame5"_s, "frame", window, {120, 120, 2415, 6615}, u"串口设置"_s);
    row(u"Frame10"_s, "frame", window, {2640, 120, 6375, 735}, u"MODBUS设置"_s);
    row(u"Frame12"_s, "frame", window, {2640, 960, 6375, 1215}, u"设备地址修改操作"_s);
    row(u"Frame3"_s, "frame", window, {2640, 2280, 6375, 4455}, u"数据及参数查询"_s);

    const QString f5 = u"Frame5"_s;
    row(u"Label3"_s, "label", f5, {360, 240, 1092, 252}, u"串口号"_s);
    // COM4 is just the designed text; no entry is selected yet, as combos() checks.
    row(u"Combo1"_s, "combo", f5, {1080, 240, 855, 300}, u"COM4"_s);
    row(u"Label5(2)"_s, "label", f5, {360, 600, 612, 252}, u"波特率"_s);
    row(u"Combo2"_s, "combo", f5, {1080, 600, 855, 300}, u"9600"_s);
    row(u"Label5(0)"_s, "label", f5, {360, 960, 612, 252}, u"校验位"_s);
    row(u"Combo3"_s, "combo", f5, {1080, 960, 855, 300}, u"无校验"_s);
    row(u"Label5(1)"_s, "label", f5, {360, 1320, 612, 252}, u"数据位"_s);
    row(u"Combo4"_s, "combo", f5, {1080, 1320, 855, 300}, u"8"_s);
    row(u"Label5(3)"_s, "label", f5, {360, 1680, 612, 252}, u"停止位"_s);
    row(u"Combo5"_s, "combo", f5, {1080, 1680, 855, 300}, u"1"_s);
    row(u"Picture2"_s, "picture", f5, {600, 2160, 900, 255}, {});
    row(u"cmdCom"_s, "button", f5, {120, 2520, 975, 375}, u"打开串口"_s);
    row(u"Command1"_s, "button", f5, {1320, 2520, 975, 375}, u"关闭串口"_s);
    row(u"Label7"_s, "label", f5, {120, 3000, 1335, 255}, u"串口发送数据"_s);
    row(u"txtCommand"_s, "multiline", f5, {120, 3360, 2175, 435}, {});
    row(u"Label1(0)"_s, "label", f5, {120, 3840, 1335, 255}, u"串口接收数据"_s);
    row(u"txtState"_s, "multiline", f5, {120, 4080, 2175, 495}, {});
    row(u"Label1(1)"_s, "label", f5, {120, 4680, 1935, 255}, u"成功接收/循环 计数"_s);
    row(u"lblErrCounter"_s, "label", f5, {120, 5040, 975, 255}, u"0"_s);
    row(u"lblCounter"_s, "label", f5, {1320, 5040, 975, 255}, u"0"_s);
    row(u"Label1(2)"_s, "label", f5, {120, 5400, 1935, 255}, u"适用产品型号"_s);
    row(u"Label1(3)"_s, "label", f5, {120, 5640, 2055, 255}, u"KV4627R KV4627S"_s);
    row(u"Label1(4)"_s, "label", f5, {120, 5880, 1575, 255}, u"KV7427R KV7427S"_s);
    row(u"Label1(5)"_s, "label", f5, {120, 6120, 1815, 255}, u"KV5827R KV5827S"_s);

    const QString p2 = u"Picture2"_s;
    // The three lamps lie on top of each other and all count as shown, since Qt calls a widget
    // visible even when a sibling covers it. Which one the user sees depends on the stacking
    // order, which statusImagesAtLoad() checks.
    row(u"imgConnected"_s, "image", p2, {360, 0, 240, 240}, {});
    row(u"ImgYellow"_s, "image", p2, {360, 0, 240, 240}, {});
    // 225 twips make this lamp 15 pixels wide although its picture has 16, so it relies on the
    // scaled contents that controls() asks for.
    row(u"imgNotConnected"_s, "image", p2, {360, 0, 225, 240}, {});

    const QString f10 = u"Frame10"_s;
    row(u"Label8(0)"_s, "label", f10, {120, 360, 855, 255}, u"设备地址"_s);
    row(u"txtStationID"_s, "textbox", f10, {840, 360, 495, 270}, u"2"_s);
    row(u"Label8(3)"_s, "label", f10, {1560, 360, 855, 255}, u"功 能 码"_s);
    row(u"txtFunID"_s, "textbox", f10, {2280, 360, 495, 270}, u"3"_s);
    row(u"Label8(1)"_s, "label", f10, {2880, 360, 855, 255}, u"超始地址"_s);
    row(u"txtStartID"_s, "textbox", f10, {3600, 360, 495, 270}, u"0"_s);
    row(u"Label8(2)"_s, "label", f10, {4320, 360, 735, 255}, u"数据长度"_s);
    row(u"txtDataLength"_s, "textbox", f10, {5040, 360, 495, 270}, u"8"_s);

    const QString f12 = u"Frame12"_s;
    row(u"Label2(7)"_s, "label", f12, {240, 390, 1815, 255}, u"地址       "_s);
    // The trailing spaces belong to the designed text and are compared exactly.
    row(u"txtSetID(0)"_s, "textbox", f12, {1080, 360, 435, 270}, u"1"_s);
    row(u"txtSetID(1)"_s, "textbox", f12, {1920, 360, 555, 270}, u"1"_s, false);
    row(u"cmdChangeID"_s, "button", f12, {2760, 240, 1215, 375}, u"执行"_s, false);
    row(u"cmdReadAdd"_s, "button", f12, {4560, 240, 1215, 375}, u"读地址"_s);
    row(u"Label2(13)"_s, "label", f12, {240, 840, 5895, 255},
        u"KV46及KV74系列通过产品内部拔码开关修改地址"_s);

    const QString f3 = u"Frame3"_s;
    // One line of the value table: caption is an index into lblDanWei, hint an index into Label2
    // or -1 for a line without button and hint, and hintWidth is in twips.
    struct ValueRow {
        int caption;
        QString text;
        int hint;
        int hintWidth;
        QString hintText;
    };
    // The caption and hint numbers follow no order, so they have to be listed; the text box takes
    // the line's own number. They must not repeat a number used elsewhere, such as Label2(7) in
    // Frame12, because control() rejects a name found twice.
    const ValueRow rows[8] = {
        {2, u"温度值"_s, -1, 0, {}},
        {1, u"湿度值"_s, -1, 0, {}},
        {6, u"温度误差校准"_s, 4, 2175, u"值范围为：-10.00到10.00"_s},
        {5, u"湿度误差校准"_s, 1, 2175, u"值范围为：-10.00到10.00"_s},
        {7, u"波特率"_s, 3, 2175, u"值:2400,4800,9600,19200"_s},
        {12, u"温度误差校准"_s, 2, 2055, u"值范围为：1，2，4，8"_s},
        {9, u"湿度误差校准"_s, 6, 2175, u"值范围为：4000-4095"_s},
        {11, u"DA输出最小值"_s, 0, 2055, u"值范围为：750-9000"_s},
    };
    for (int i = 0; i < 8; ++i) {
        const int top = 360 + 360 * i;
        const bool shown = i < 5;
        const QString n = QString::number(i);
        row(u"lblDanWei(%1)"_s.arg(rows[i].caption), "label", f3, {240, top, 1395, 300},
            rows[i].text, shown);
        row(u"txtValue(%1)"_s.arg(i), "textbox", f3, {1680, top, 1000, 270}, u"0"_s, shown);
        if (rows[i].hint >= 0) {
            row(u"cmdSet(%1)"_s.arg(i - 2), "button", f3, {3120, top, 855, 275}, u"设置"_s,
                shown);
            row(u"Label2(%1)"_s.arg(rows[i].hint), "label", f3,
                {4080, top, rows[i].hintWidth, 255}, rows[i].hintText, shown);
        }
    }
    // The two units share the lblDanWei array with the captions. They stand right of the first two
    // value boxes, which end at 2680 twips.
    row(u"lblDanWei(0)"_s, "label", f3, {2760, 360, 855, 255}, u"℃"_s);
    row(u"lblDanWei(3)"_s, "label", f3, {2760, 720, 615, 255}, u"%Rh"_s);
    row(u"Label8(4)"_s, "label", f3, {240, 3840, 1215, 255}, u"定时时长(ms)"_s);
    row(u"txtTimerSet"_s, "textbox", f3, {1560, 3840, 615, 270}, u"1000"_s);
    row(u"comDoOnce"_s, "button", f3, {2880, 3720, 975, 375}, u"单次"_s);
    row(u"cmdOneM"_s, "button", f3, {4020, 3720, 975, 375}, u"循环"_s);
    row(u"cmdStopOnce"_s, "button", f3, {5160, 3720, 855, 375}, u"停止"_s);
}

// The kind column decides which class the control must have and where its text is read from; name,
// place, text and visibility are then compared in the same way for every kind.
void TestWindowStructure::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, container);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(bool, shown);

    QWidget* w = control(name);
    QVERIFY2(w, "no single control with this name");
    QCOMPARE(w->parentWidget()->objectName(), container);
    QCOMPARE(w->geometry(), geometry);

    QString actual;
    // Image and picture rows leave this empty, which matches the empty text in their table rows.
    if (kind == u"label") {
        auto* label = qobject_cast<QLabel*>(w);
        QVERIFY(label);
        actual = label->text();
    } else if (kind == u"textbox") {
        auto* box = qobject_cast<QLineEdit*>(w);
        QVERIFY(box);
        QVERIFY(!box->isReadOnly());
        actual = box->text();
    } else if (kind == u"multiline") {
        auto* box = qobject_cast<QPlainTextEdit*>(w);
        QVERIFY(box);
        QVERIFY(!box->isReadOnly());
        actual = box->toPlainText();
    } else if (kind == u"combo") {
        auto* combo = qobject_cast<QComboBox*>(w);
        QVERIFY(combo);
        actual = combo->currentText();
    } else if (kind == u"button") {
        auto* button = qobject_cast<QPushButton*>(w);
        QVERIFY(button);
        actual = button->text();
    } else if (kind == u"frame") {
        auto* frame = qobject_cast<QGroupBox*>(w);
        QVERIFY(frame);
        actual = frame->title();
    } else if (kind == u"image") {
        auto* image = qobject_cast<QLabel*>(w);
        QVERIFY(image);
        QVERIFY(image->hasScaledContents());
        // Checks the picture itself, not the label, whose size may differ from it.
        QCOMPARE(image->pixmap().size(), QSize(16, 16));
        QCOMPARE(image->toolTip(), u"数据采集通讯状态指示"_s);
    } else if (kind == u"picture") {
        QVERIFY(w->autoFillBackground());
        QCOMPARE(w->palette().color(QPalette::Window).rgba(), kBackground);
    } else {
        // Without this a misspelt kind with an empty text would pass, having checked no class at
        // all.
        QFAIL("unknown kind in the table");
    }
    QCOMPARE(actual, text);

    // Hidden controls are hidden from the start; the others show with the window.
    QCOMPARE(w->isHidden(), !shown);
    // Before the window is shown, isVisible() is false for all its children, so the check above
    // needs isHidden(). Once it is up, isVisible() also reveals a control whose container is
    // hidden.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(w->isVisible(), shown);
}

// The lblDanWei labels, captions and units alike, let the frame show through; the other labels
// listed fill their own background. The row numbers in the hint names are those of the value table
// in controls_data(), counted from 0.
void TestWindowStructure::labelColours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("red");
    QTest::addColumn<bool>("opaque");
    QTest::newRow("port caption") << u"Label3"_s << false << true;
    QTest::newRow("counter") << u"lblErrCounter"_s << false << true;
    QTest::newRow("models heading") << u"Label1(2)"_s << true << true;
    QTest::newRow("models") << u"Label1(5)"_s << false << true;
    QTest::newRow("address") << u"Label2(7)"_s << false << true;
    QTest::newRow("row caption") << u"lblDanWei(2)"_s << false << false;
    QTest::newRow("hidden row caption") << u"lblDanWei(11)"_s << false << false;
    QTest::newRow("unit ℃") << u"lblDanWei(0)"_s << true << false;
    QTest::newRow("unit %Rh") << u"lblDanWei(3)"_s << true << false;
    QTest::newRow("hint row 2") << u"Label2(4)"_s << true << true;
    QTest::newRow("hint row 4") << u"Label2(3)"_s << true << true;
    QTest::newRow("hint row 7") << u"Label2(0)"_s << true << true;
    QTest::newRow("interval caption") << u"Label8(4)"_s << false << true;
}

void TestWindowStructure::labelColours() {
    QFETCH(QString, name);
    QFETCH(bool, red);
    QFETCH(bool, opaque);
    auto* label = control<QLabel>(name);
    QVERIFY(label);
    QCOMPARE(label->palette().color(QPalette::WindowText).rgba(),
             red ? 0xFFFF0000u : 0xFF000000u);
    // A label that does not fill its background shows its container's, so its own Window colour
    // has no effect and is compared for opaque labels alone.
    QCOMPARE(label->autoFillBackground(), opaque);
    if (opaque)
        QCOMPARE(label->palette().color(QPalette::Window).rgba(), kBackground);
}

void TestWindowStructure::textAlignment_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("horizontal");
    const int centre = Qt::AlignHCenter;
    const int left = Qt::AlignLeft;
    QTest::newRow("txtStationID") << u"txtStationID"_s << centre;
    QTest::newRow("txtFunID") << u"txtFunID"_s << centre;
    QTest::newRow("txtStartID") << u"txtStartID"_s << centre;
    QTest::newRow("txtDataLength") << u"txtDataLength"_s << centre;
    QTest::newRow("txtValue(0)") << u"txtValue(0)"_s << centre;
    QTest::newRow("txtValue(7)") << u"txtValue(7)"_s << centre;
    QTest::newRow("txtSetID(0)") << u"txtSetID(0)"_s << left;
    QTest::newRow("txtTimerSet") << u"txtTimerSet"_s << left;
    QTest::newRow("lblErrCounter") << u"lblErrCounter"_s << centre;
    QTest::newRow("lblCounter") << u"lblCounter"_s << centre;
    QTest::newRow("Label3") << u"Label3"_s << left;
}

// Handles text boxes and labels. Any control in the table that is not a QLineEdit is taken to be a
// QLabel, so another kind of control needs its own branch here.
void TestWindowStructure::textAlignment() {
    QFETCH(QString, name);
    QFETCH(int, horizontal);
    QWidget* w = control(name);
    QVERIFY(w);
    Qt::Alignment alignment;
    if (auto* box = qobject_cast<QLineEdit*>(w))
        alignment = box->alignment();
    else
        alignment = qobject_cast<QLabel*>(w)->alignment();
    // The mask drops the vertical part: AlignLeft together with AlignVCenter compares as plain
    // AlignLeft.
    QCOMPARE(int(alignment & Qt::AlignHorizontal_Mask), horizontal);
}

// The window has to be on screen first: wrapping depends on the real width of the box, and the
// scroll bars of a hidden window would count as invisible whatever their policy.
void TestWindowStructure::byteBoxesWrapWithoutScrolling() {
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Forty groups of three characters make 120 characters, far more than fits on one line of a
    // box 145 pixels wide.
    QString longText;
    for (int i = 0; i < 40; ++i)
        longText += u" 5A"_s;
    for (QPlainTextEdit* box : {m_window->form().txtCommand, m_window->form().txtState}) {
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        box->setPlainText(longText);
        QApplication::processEvents();
        // The text has no line break, so it forms a single block, and that block's line count is
        // the number of wrapped lines.
        const QTextBlock block = box->document()->firstBlock();
        QVERIFY2(block.layout()->lineCount() > 2, "a long byte text wraps inside the box");
        QVERIFY(!box->verticalScrollBar()->isVisible());
        QVERIFY(!box->horizontalScrollBar()->isVisible());
    }
}

// These are the entries before load(). The baud rate list has just two here, with 19200 at index
// 1; after start-up the screen test finds it at index 3.
void TestWindowStructure::combos_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("text");
    QStringList ports;
    for (int n = 1; n <= 25; ++n)
        ports << u"COM%1"_s.arg(n);
    QTest::newRow("Combo1") << u"Combo1"_s << ports << u"COM4"_s;
    QTest::newRow("Combo2") << u"Combo2"_s << QStringList{u"9600"_s, u"19200"_s} << u"9600"_s;
    QTest::newRow("Combo3") << u"Combo3"_s << QStringList{u"无校验"_s} << u"无校验"_s;
    QTest::newRow("Combo4") << u"Combo4"_s << QStringList{u"8"_s} << u"8"_s;
    QTest::newRow("Combo5") << u"Combo5"_s << QStringList{u"1"_s} << u"1"_s;
}

void TestWindowStructure::combos() {
    QFETCH(QString, name);
    QFETCH(QStringList, entries);
    QFETCH(QString, text);
    auto* combo = control<QComboBox>(name);
    QVERIFY(combo);
    QStringList actual;
    for (int i = 0; i < combo->count(); ++i)
        actual << combo->itemText(i);
    QCOMPARE(actual, entries);
    // An editable list can show a text without a selected entry, which the checks below depend on.
    // NoInsert keeps typed text from becoming a new entry, and without a completer typing is not
    // filled in from the list.
    QVERIFY(combo->isEditable());
    QCOMPARE(combo->insertPolicy(), QComboBox::NoInsert);
    QVERIFY(!combo->completer());
    // Designed with only the text: no entry is selected until start-up selects one.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(combo->currentText(), text);
    // For an editable list currentText() comes from this text field, so both must agree while the
    // index is -1.
    QCOMPARE(combo->lineEdit()->text(), text);
}

// Entry i stands for port i + 1, so entry 0 carries the tooltip of COM1.
void TestWindowStructure::portListTooltips() {
    QComboBox* ports = m_window->form().Combo1;
    for (int i = 0; i < ports->count(); ++i) {
        const QString tip = ports->itemData(i, Qt::ToolTipRole).toString();
        QCOMPARE(tip, PortTooltip(i + 1));
        // Comparing with PortTooltip() alone would accept whatever that function returns; this
        // also requires the tip to contain the port's device path.
        QVERIFY2(tip.contains(DevicePathForPort(i + 1)), qPrintable(tip));
    }
}

// The spoken name and the caption differ where the caption is spaced out for its looks: 功 能 码 is
// announced as 功能码. Buttons have no label beside them, and since the cmdSet buttons all read 设置,
// their spoken name starts with the caption of their line.
void TestWindowStructure::accessibleNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("spoken");  // what a screen reader announces
    QTest::addColumn<QString>("caption"); // the label beside it on screen, empty for none

    auto row = [](const QString& name, const QString& spoken, const QString& caption) {
        QTest::newRow(qPrintable(name)) << name << spoken << caption;
    };
    row(u"txtStationID"_s, u"设备地址"_s, u"设备地址"_s);
    row(u"txtFunID"_s, u"功能码"_s, u"功 能 码"_s);
    row(u"txtStartID"_s, u"超始地址"_s, u"超始地址"_s);
    row(u"txtDataLength"_s, u"数据长度"_s, u"数据长度"_s);
    row(u"txtSetID(0)"_s, u"地址"_s, u"地址       "_s);
    row(u"txtValue(0)"_s, u"温度值"_s, u"温度值"_s);
    row(u"txtValue(1)"_s, u"湿度值"_s, u"湿度值"_s);
    row(u"txtValue(2)"_s, u"温度误差校准"_s, u"温度误差校准"_s);
    row(u"txtValue(3)"_s, u"湿度误差校准"_s, u"湿度误差校准"_s);
    row(u"txtValue(4)"_s, u"波特率"_s, u"波特率"_s);
    row(u"txtValue(7)"_s, u"DA输出最小值"_s, u"DA输出最小值"_s);
    row(u"txtTimerSet"_s, u"定时时长(ms)"_s, u"定时时长(ms)"_s);
    row(u"txtCommand"_s, u"串口发送数据"_s, u"串口发送数据"_s);
    row(u"txtState"_s, u"串口接收数据"_s, u"串口接收数据"_s);
    row(u"Combo1"_s, u"串口号"_s, u"串口号"_s);
    row(u"Combo2"_s, u"波特率"_s, u"波特率"_s);
    row(u"Combo3"_s, u"校验位"_s, u"校验位"_s);
    row(u"Combo4"_s, u"数据位"_s, u"数据位"_s);
    row(u"Combo5"_s, u"停止位"_s, u"停止位"_s);
    row(u"cmdSet(0)"_s, u"温度误差校准 设置"_s, QString());
    row(u"cmdSet(1)"_s, u"湿度误差校准 设置"_s, QString());
    row(u"cmdSet(2)"_s, u"波特率 设置"_s, QString());
    row(u"cmdReadAdd"_s, u"读地址"_s, QString());
}

// Asks Qt's accessibility interface what a screen reader would get: first the control's name, then
// the labels attached to it.
void TestWindowStructure::accessibleNames() {
    QFETCH(QString, name);
    QFETCH(QString, spoken);
    QFETCH(QString, caption);
    QWidget* widget = control(name);
    QVERIFY(widget);
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(field);

    if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // A list is named by its current entry on Linux, as AT-SPI expects; its caption
        // reaches the reader as its label, and the text field inside it carries the caption.
        QCOMPARE(QAccessible::queryAccessibleInterface(list->lineEdit())->text(QAccessible::Name),
                 spoken);
#ifndef Q_OS_UNIX
        // Q_OS_UNIX covers Linux and macOS, so the list's own name is checked on other systems
        // such as Windows.
        QCOMPARE(field->text(QAccessible::Name), spoken);
#endif
    } else {
        QCOMPARE(field->text(QAccessible::Name), spoken);
    }

    // Besides its frame's caption, the field is labelled by the caption beside it, which is
    // still read as what it shows.
    QStringList captions;
    for (const auto& [label, relation] : field->relations(QAccessible::Label)) {
        // The enclosing group box can also be reported as a label; keeping just QLabel objects
        // leaves the caption beside the field.
        if (qobject_cast<QLabel*>(label->object()))
            captions << label->text(QAccessible::Name);
    }
    // Compares the whole list, so a second caption tied to the same field fails too, as does a
    // caption on a button that should have none.
    QCOMPARE(captions, caption.isEmpty() ? QStringList() : QStringList{caption});
}

void TestWindowStructure::unitFonts() {
    for (const QString& name : {u"lblDanWei(0)"_s, u"lblDanWei(3)"_s}) {
        const QFont font = control(name)->font();
        // family() returns the family asked for, not the one the system substitutes, so this holds
        // on a machine without Arial.
        QCOMPARE(font.family(), u"Arial"_s);
        // pointSizeF() is needed because pointSize() gives whole numbers and would lose the half
        // point.
        QCOMPARE(font.pointSizeF(), 10.5);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic());
    }
    // The other texts keep the window's font.
    QCOMPARE(control(u"lblDanWei(2)"_s)->font(), m_window->font());
}

// A line's end points are in its parent's coordinates, like its geometry, which is why contains()
// can compare them directly.
void TestWindowStructure::lines() {
    auto* slash = control<DesignLine>(u"Line1(0)"_s);
    QVERIFY(slash);
    QCOMPARE(slash->parentWidget()->objectName(), u"Frame5"_s);
    // The slash stands between the two counters, which end at x = 73 and start at x = 88. It runs
    // down to the left, so its start is not the top left corner of its geometry.
    QCOMPARE(slash->from(), QPoint(80, 336));
    QCOMPARE(slash->to(), QPoint(72, 352));
    QVERIFY(slash->geometry().contains(slash->from()));
    QVERIFY(slash->geometry().contains(slash->to()));

    auto* rule = control<DesignLine>(u"Line2"_s);
    QVERIFY(rule);
    QCOMPARE(rule->parentWidget()->objectName(), u"Frame3"_s);
    QCOMPARE(rule->from(), QPoint(8, 232));
    QCOMPARE(rule->to(), QPoint(408, 232));
    // Both end points belong to the line: from 8 to 408 makes 401 pixels, and a level line is 1
    // pixel high.
    QCOMPARE(rule->geometry(), QRect(8, 232, 401, 1));

    // The line is drawn: its pixels are dark on the light background.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    const QImage image = rule->grab().toImage();
    // The grab has the line's own coordinates, so x = 200 is its middle.
    QVERIFY(qGray(image.pixel(200, 0)) < 128);
}

void TestWindowStructure::statusImagesAtLoad() {
    const FrmMain& f = m_window->form();
    QCOMPARE(FrontImage(f), f.imgConnected);
    // Front to back: green, yellow, red.
    QList<QObject*> stack;
    // Qt keeps child widgets in stacking order with the topmost last, so prepending turns the list
    // front to back. Other children of the picture box are skipped.
    for (QObject* child : f.Picture2->children())
        if (child == f.imgConnected || child == f.ImgYellow || child == f.imgNotConnected)
            stack.prepend(child);
    QCOMPARE(stack, (QList<QObject*>{f.imgConnected, f.ImgYellow, f.imgNotConnected}));

    // Bringing an image forward is what FrontImage reports.
    f.imgNotConnected->raise();
    QCOMPARE(FrontImage(f), f.imgNotConnected);
    f.ImgYellow->raise();
    QCOMPARE(FrontImage(f), f.ImgYellow);
}

// Samples centre, highlight, rim and corners of the lamps. The sampled corners of green and yellow
// are opaque grey, while the red corner has alpha 0 and lets the picture box show through.
void TestWindowStructure::lampPixels_data() {
    QTest::addColumn<int>("lamp");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<uint>("argb");
    // The lamps go through the table as int, the type of the column, and lampPixels() casts them
    // back.
    const int green = int(StatusLamp::Connected);
    const int yellow = int(StatusLamp::Busy);
    const int red = int(StatusLamp::NotConnected);
    QTest::newRow("green centre") << green << QPoint(8, 8) << 0xFF28FA02u;
    QTest::newRow("green highlight") << green << QPoint(4, 4) << 0xFFFFFFFFu;
    QTest::newRow("green highlight corner") << green << QPoint(5, 5) << 0xFFFFFFFFu;
    QTest::newRow("green corner") << green << QPoint(0, 0) << 0xFFD4D0C8u;
    QTest::newRow("green lower right corner") << green << QPoint(15, 15) << 0xFFD4D0C8u;
    QTest::newRow("green rim") << green << QPoint(8, 1) << 0xFF56A202u;
    QTest::newRow("green outer edge") << green << QPoint(8, 0) << 0xFF77CE1Bu;
    QTest::newRow("yellow centre") << yellow << QPoint(8, 8) << 0xFFFAEE02u;
    QTest::newRow("yellow highlight") << yellow << QPoint(4, 4) << 0xFFFEFDDFu;
    QTest::newRow("yellow corner") << yellow << QPoint(15, 0) << 0xFFD4D0C8u;
    QTest::newRow("yellow rim") << yellow << QPoint(1, 8) << 0xFF1F1E00u;
    QTest::newRow("yellow outer edge") << yellow << QPoint(0, 8) << 0xFFDAD4AAu;
    QTest::newRow("red centre") << red << QPoint(8, 8) << 0xFFFF0000u;
    QTest::newRow("red edge") << red << QPoint(8, 0) << 0xFFFF0000u;
    QTest::newRow("red highlight") << red << QPoint(5, 4) << 0xFFFFFFFFu;
    QTest::newRow("red corner is transparent") << red << QPoint(0, 15) << 0x00000000u;
}

void TestWindowStructure::lampPixels() {
    QFETCH(int, lamp);
    QFETCH(QPoint, pixel);
    QFETCH(uint, argb);
    const QImage image = StatusLampImage(StatusLamp(lamp));
    QCOMPARE(image.size(), QSize(16, 16));
    QCOMPARE(image.pixel(pixel), QRgb(argb));
}

// Looks at the window as drawn, where labelColours() and lampPixels() look at palettes and source
// images, so a control painted over or not filled shows up here.
void TestWindowStructure::renderedColours() {
    MainWindow& w = *m_window;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();
    // Turns a point in a child into a pixel of the grab: first to window coordinates, then times
    // the device pixel ratio, because the grab is in physical pixels. At 200 % the point (32, 8)
    // is read at (64, 16). The alpha is forced to FF so that just the colour counts.
    const auto at = [&](QWidget* child, QPoint p) {
        return shot.pixel((QPointF(child->mapTo(&w, p)) * dpr).toPoint()) | 0xFF000000u;
    };
    // The window, the inside of a frame, the picture box and an opaque label's empty part.
    QCOMPARE(shot.pixel(QPoint(2, 2) * dpr) | 0xFF000000u, kBackground);
    // Frame10 is 425 by 49 pixels and its last text box ends at x = 369, so this point is free of
    // controls and of the border.
    QCOMPARE(at(control(u"Frame10"_s), QPoint(410, 40)), kBackground);
    // Left of the lamps, which start at x = 24.
    QCOMPARE(at(w.form().Picture2, QPoint(4, 8)), kBackground);
    // The counter's text is centred in 65 pixels, so its left edge stays empty.
    QCOMPARE(at(w.form().lblErrCounter, QPoint(2, 8)), kBackground);
    // The green lamp shows at load.
    QCOMPARE(at(w.form().Picture2, QPoint(24 + 8, 8)), 0xFF28FA02u);

    // Red texts are drawn red.
    const QImage hint = control(u"Label1(2)"_s)->grab().toImage();
    // Smoothed glyph edges mix red with the grey background, so one clearly red pixel is enough.
    // The background itself cannot pass, as its green and blue are 224.
    bool redFound = false;
    for (int y = 0; y < hint.height() && !redFound; ++y)
        for (int x = 0; x < hint.width() && !redFound; ++x) {
            const QColor c = hint.pixelColor(x, y);
            redFound = c.red() > 200 && c.green() < 90 && c.blue() < 90;
        }
    QVERIFY(redFound);
}

// Presses Tab once for each expected control and records where the focus lands. The hidden
// controls, such as txtSetID(1) and txtValue(5), are not in the list because Tab skips them.
void TestWindowStructure::tabOrder() {
    MainWindow& w = *m_window;
    const FrmMain& f = w.form();
    const QList<QWidget*> expected = {
        f.txtFunID,    f.txtDataLength, f.txtStartID,  f.txtStationID, f.cmdReadAdd,
        f.txtSetID[0], f.Combo5,        f.Combo4,      f.Combo3,       f.txtState,
        f.txtCommand,  f.Combo2,        f.cmdCom,      f.Combo1,       f.cmdSet[2],
        f.cmdSet[1],   f.cmdSet[0],     f.txtValue[4], f.txtValue[3],  f.txtValue[2],
        f.txtValue[1], f.txtValue[0],   f.txtTimerSet, f.comDoOnce,    f.cmdOneM,
        f.cmdStopOnce, f.Command1,
    };
    w.show();
    QApplication::setActiveWindow(&w);
    // Key presses and focusWidget() depend on an active window, so being on screen is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    f.txtFunID->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(f.txtFunID->hasFocus());

    // The focused control, or the combo box whose text field has the focus.
    const auto focused = [] {
        QWidget* fw = QApplication::focusWidget();
        if (fw && qobject_cast<QComboBox*>(fw->parentWidget()))
            return fw->parentWidget();
        return fw;
    };
    QStringList walked{focused()->objectName()};
    // 27 controls take 27 presses; with the start that gives 28 names, the last being the first
    // control again.
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        // Sent to whatever has the focus at that moment. A byte box that typed the tab instead of
        // passing the focus on would appear twice in the walk and fail the comparison.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << (focused() ? focused()->objectName() : u"(none)"_s);
    }
    QStringList names;
    for (QWidget* e : expected)
        names << e->objectName();
    names << names.first(); // round the window and back to the start
    QCOMPARE(walked, names);
}

// Being enabled and ticking are separate states here: with interval 0 the timer must stay silent,
// unlike a running QTimer, which at 0 fires whenever the event loop is idle.
void TestWindowStructure::pollTimerStartsIdle() {
    ToolkitTimer* timer = m_window->form().Timer2;
    QVERIFY(timer);
    QVERIFY(timer->isEnabled());
    QCOMPARE(timer->interval(), 0);
    QVERIFY(!timer->isTicking());
}

// Supplies main() with the application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestWindowStructure)
#include "tst_windowstructure.moc"
