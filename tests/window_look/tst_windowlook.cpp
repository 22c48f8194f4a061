// What the window draws whatever the desktop: the designed colours under a dark desktop
// palette, read from rendered pixels, byte boxes that show whole lines only, and what stays on
// screen after the window repaints only the parts a poll changes. CTest runs it at 100 %,
// 150 % and 200 % (QT_SCALE_FACTOR).

#include "codec/hextext.h"
#include "tests/support/desktop.h"
#include "tests/support/fakecommcontrol.h"
#include "tests/support/inkpixels.h"
#include "window/frmmain.h"
#include "window/mainwindow.h"
#include "window/statusimages.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum class Ink { Black, Red };

const QColor kGrey(0xE0, 0xE0, 0xE0);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

// What the screen shows of a control now, as the window's last repaints left it; grab()
// instead draws the control afresh. The offscreen screen hands back its pixels exactly at
// 100 % only, so elsewhere the fresh drawing stands in for it.
bool ScreenShowsExactPixels(const QWidget* control) {
    return control->devicePixelRatio() == 1;
}

QImage Fresh(QWidget* control) {
    return control->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage OnScreen(QWidget* control) {
    if (!ScreenShowsExactPixels(control))
        return Fresh(control);
    const QWidget* window = control->window();
    const QRect r(control->mapTo(window, QPoint(0, 0)), control->size());
    return control->screen()
        ->grabWindow(window->winId(), r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QByteArray Counting(int count) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(0x11 * (i % 15 + 1)));
    return bytes;
}

} // namespace

class TestWindowLook : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void darkDesktopKeepsTheDesignedColours_data();
    void darkDesktopKeepsTheDesignedColours();
    void byteBoxesShowWholeLines_data();
    void byteBoxesShowWholeLines();
    void indicatorShowsTheImageBroughtForward_data();
    void indicatorShowsTheImageBroughtForward();
    void byteBoxesKeepTheirLayoutAsTextsComeAndGo_data();
    void byteBoxesKeepTheirLayoutAsTextsComeAndGo();

private:
    void showWindow();

    std::unique_ptr<FakeCommControl> m_port;
    std::unique_ptr<MainWindow> m_window;
};

void TestWindowLook::cleanup() {
    m_window.reset();
    m_port.reset();
}

// The window after start-up, on screen, with the poll's sent text in txtCommand.
void TestWindowLook::showWindow() {
    m_port = std::make_unique<FakeCommControl>();
    m_window = std::make_unique<MainWindow>(*m_port);
    m_window->load();
    m_window->form().txtCommand->setPlainText(
        FormatSentText(QByteArray::fromHex("010300000005 85C9 00")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get(), 20000));
}

void TestWindowLook::darkDesktopKeepsTheDesignedColours_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<int>("ink");
    const int black = int(Ink::Black);
    const int red = int(Ink::Red);
    QTest::newRow("label") << u"Label3"_s << kGrey << black;
    QTest::newRow("counter") << u"lblErrCounter"_s << kGrey << black;
    QTest::newRow("row caption, transparent") << u"lblDanWei(2)"_s << kGrey << black;
    QTest::newRow("range hint, red") << u"Label2(4)"_s << kGrey << red;
    QTest::newRow("unit, red and transparent") << u"lblDanWei(0)"_s << kGrey << red;
    QTest::newRow("text box") << u"txtFunID"_s << kWhite << black;
    QTest::newRow("value box") << u"txtValue(0)"_s << kWhite << black;
    QTest::newRow("byte box") << u"txtCommand"_s << kWhite << black;
    QTest::newRow("list field") << u"Combo1"_s << kWhite << black;
    QTest::newRow("button") << u"cmdCom"_s << kButtonFace << black;
}

// The desktop's palette is in place before the window is built, as it is when the tool
// starts on a dark desktop.
void TestWindowLook::darkDesktopKeepsTheDesignedColours() {
    QFETCH(QString, name);
    QFETCH(QColor, background);
    QFETCH(int, ink);

    const QPalette desktop = QApplication::palette();
    QApplication::setPalette(DarkDesktopPalette());
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    showWindow();

    QWidget* control = m_window->findChild<QWidget*>(name);
    QVERIFY(control);
    const QImage image = control->grab().toImage();
    // Inside the borders; buttons are drawn with a slight gradient over their face.
    const int border = qCeil(2 * image.devicePixelRatio());
    const QRect inside = image.rect().adjusted(border, border, -border, -border);
    const QColor drawnBackground = MostCommonColour(image, inside);
    const int tolerance = background == kButtonFace ? 16 : 0;
    QVERIFY2(ColourDistance(drawnBackground.rgb(), background.rgb()) <= tolerance,
             qPrintable(drawnBackground.name()));

    const QColor text = StrongestInk(image, drawnBackground, inside);
    if (Ink(ink) == Ink::Black)
        QVERIFY2(text.red() < 64 && text.green() < 64 && text.blue() < 64, qPrintable(text.name()));
    else
        QVERIFY2(text.red() > 200 && text.green() < 64 && text.blue() < 64,
                 qPrintable(text.name()));
}

void TestWindowLook::byteBoxesShowWholeLines_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("minimumLines");
    const QByteArray poll = QByteArray::fromHex("010300000005 85C9 00");
    const QByteArray reply = QByteArray::fromHex("01 03 10") + Counting(16) + "\x12\x34";
    QTest::newRow("sent box, the poll") << u"txtCommand"_s << FormatSentText(poll) << 2;
    QTest::newRow("sent box, a long request")
        << u"txtCommand"_s << FormatSentText(Counting(40)) << 2;
    QTest::newRow("received box, eight registers")
        << u"txtState"_s << FormatReceivedText(reply) << 2;
    QTest::newRow("received box, a long burst of noise")
        << u"txtState"_s << FormatReceivedText(Counting(60)) << 2;
}

// A line shows whole when its hex digits, which end on the baseline, lie inside the text
// area; every other line must lie wholly below it, and only because it would not fit even
// in the box's whole inside.
void TestWindowLook::byteBoxesShowWholeLines() {
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(int, minimumLines);
    showWindow();
    auto* edit = m_window->findChild<QPlainTextEdit*>(box);
    QVERIFY(edit);
    edit->setPlainText(text);
    QApplication::processEvents();

    const QWidget* area = edit->viewport();
    const int bottom = area->height(); // in the text area's own coordinates
    const int boxInside = edit->contentsRect().bottom() + 1 - area->y();
    QTextLayout* layout = edit->document()->firstBlock().layout();
    int shown = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        QTextCursor cursor(edit->document());
        cursor.setPosition(line.textStart());
        const qreal top = edit->cursorRect(cursor).top();
        const qreal baseline = top + line.ascent();
        if (top < bottom) {
            ++shown;
            QVERIFY2(baseline <= bottom, qPrintable(u"line %1 is cut"_s.arg(i + 1)));
        } else {
            QVERIFY2(baseline > boxInside,
                     qPrintable(u"line %1 would fit but is hidden"_s.arg(i + 1)));
        }
    }
    QVERIFY2(shown >= minimumLines, qPrintable(QString::number(shown)));

    // On screen: as many bands of ink as lines in view, each as tall as the others.
    const QImage image = edit->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    const QRect inside(
        QPointF(QPointF(area->geometry().topLeft()) * dpr).toPoint(),
        QPointF(QPointF(area->geometry().bottomRight() + QPoint(1, 1)) * dpr).toPoint() -
            QPoint(1, 1));
    const auto bands = InkBands(image, kWhite, inside);
    QCOMPARE(bands.size(), shown);
    int tallest = 0;
    for (const auto& band : bands)
        tallest = std::max(tallest, band.second);
    for (const auto& band : bands)
        QVERIFY2(band.second >= tallest - qCeil(dpr),
                 qPrintable(u"a band of %1 rows beside one of %2"_s.arg(band.second).arg(tallest)));
}

void TestWindowLook::indicatorShowsTheImageBroughtForward_data() {
    QTest::addColumn<QList<int>>("forward");
    QTest::addColumn<bool>("darkDesktop");
    const int green = int(StatusLamp::Connected);
    const int yellow = int(StatusLamp::Busy);
    const int red = int(StatusLamp::NotConnected);
    QTest::newRow("a poll: busy") << QList<int>{yellow} << false;
    QTest::newRow("its reply: connected after busy") << QList<int>{yellow, green} << false;
    QTest::newRow("busy brought forward while in front") << QList<int>{yellow, yellow} << false;
    // The red disc is narrower than the others and its corners are clear: the grey and the
    // last column of the image behind it show around it.
    QTest::newRow("not connected over connected") << QList<int>{red} << false;
    QTest::newRow("not connected on a dark desktop") << QList<int>{red} << true;
    QTest::newRow("every state in turn") << QList<int>{red, yellow, green, red, green} << true;
}

// Each image is brought forward and painted on its own, as the handlers do it between polls;
// the screen must then show what a fresh drawing of the picture box shows, with the front
// image's disc at the centre and the grey picture box around a clear corner.
void TestWindowLook::indicatorShowsTheImageBroughtForward() {
    QFETCH(QList<int>, forward);
    QFETCH(bool, darkDesktop);

    const QPalette desktop = QApplication::palette();
    if (darkDesktop)
        QApplication::setPalette(DarkDesktopPalette());
    const auto restore = qScopeGuard([&] { QApplication::setPalette(desktop); });
    showWindow();
    const FrmMain& f = m_window->form();
    QWidget* box = f.Picture2;
    QTRY_COMPARE(OnScreen(box), Fresh(box));

    const std::map<int, QLabel*> images{{int(StatusLamp::Connected), f.imgConnected},
                                        {int(StatusLamp::Busy), f.ImgYellow},
                                        {int(StatusLamp::NotConnected), f.imgNotConnected}};
    for (const int lamp : forward) {
        images.at(lamp)->raise();
        QTRY_COMPARE(OnScreen(box), Fresh(box));
    }

    const int lamp = forward.last();
    QLabel* front = images.at(lamp);
    QCOMPARE(FrontImage(f), front);
    const QImage shown = OnScreen(box);
    const qreal dpr = shown.devicePixelRatio();
    const auto pixel = [&](QPoint inImage) {
        return shown.pixel((QPointF(front->mapTo(box, inImage)) * dpr).toPoint()) | 0xFF000000u;
    };
    QCOMPARE(pixel(QPoint(8, 8)), StatusLampImage(StatusLamp(lamp)).pixel(8, 8));
    const QRgb corner = StatusLamp(lamp) == StatusLamp::NotConnected
                            ? kGrey.rgb()
                            : StatusLampImage(StatusLamp(lamp)).pixel(0, 0);
    QCOMPARE(pixel(QPoint(0, 0)), corner);
}

void TestWindowLook::byteBoxesKeepTheirLayoutAsTextsComeAndGo_data() {
    QTest::addColumn<QString>("box");
    QTest::newRow("sent box") << u"txtCommand"_s;
    QTest::newRow("received box") << u"txtState"_s;
}

// The texts of cyclic polling: emptied, filled, a long burst that needs more lines than the
// box holds, emptied again. The text area stays where the whole-line rule put it, no scroll
// bar appears, the first line stays at the top, and the screen shows what a fresh drawing
// shows. A taller box still gets a taller text area.
void TestWindowLook::byteBoxesKeepTheirLayoutAsTextsComeAndGo() {
    QFETCH(QString, box);
    showWindow();
    auto* edit = m_window->findChild<QPlainTextEdit*>(box);
    QVERIFY(edit);
    const QRect area = edit->viewport()->geometry();

    const QByteArray reply = QByteArray::fromHex("01030A09C41770000000002580EC48");
    for (const QString& text :
         {QString(), FormatReceivedText(reply), FormatReceivedText(Counting(60)), QString(),
          FormatReceivedText(reply)}) {
        edit->setPlainText(text);
        QTRY_COMPARE(OnScreen(edit), Fresh(edit));
        QCOMPARE(edit->viewport()->geometry(), area);
        QVERIFY(!edit->verticalScrollBar()->isVisible());
        QVERIFY(!edit->horizontalScrollBar()->isVisible());
        QCOMPARE(edit->verticalScrollBar()->value(), 0);
    }

    edit->setPlainText(FormatReceivedText(Counting(60)));
    edit->raise(); // over the captions below it, so that the screen shows all of it
    edit->resize(edit->width(), edit->height() * 2);
    QTRY_COMPARE(OnScreen(edit), Fresh(edit));
    QVERIFY2(edit->viewport()->height() > area.height(),
             qPrintable(QString::number(edit->viewport()->height())));
    QVERIFY(!edit->verticalScrollBar()->isVisible());
}

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
