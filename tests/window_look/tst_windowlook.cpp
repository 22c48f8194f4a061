// What the window draws whatever the desktop: the designed colours under a dark desktop
// palette, read from rendered pixels, and byte boxes that show whole lines only. CTest runs
// it at 100 %, 150 % and 200 % (QT_SCALE_FACTOR).

#include "codec/hextext.h"
#include "tests/support/fakecommcontrol.h"
#include "tests/support/inkpixels.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum class Ink { Black, Red };

const QColor kGrey(0xE0, 0xE0, 0xE0);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kButtonFace(0xF0, 0xF0, 0xF0);

// A desktop in a dark theme: light texts on dark windows, dark text boxes.
QPalette DarkDesktopPalette() {
    QPalette dark(QColor(0x3C, 0x3C, 0x3C), QColor(0x2B, 0x2B, 0x2B));
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xDD, 0xDD, 0xDD));
    dark.setColor(QPalette::WindowText, QColor(0xDD, 0xDD, 0xDD));
    dark.setColor(QPalette::ButtonText, QColor(0xDD, 0xDD, 0xDD));
    return dark;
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

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
