// The assistant's style against the desktop's palette: Windows' own style, which draws its
// buttons, tabs and headers from a light theme, gives way to Fusion on a dark palette, and only
// there.
#include "assistantwindow/desktopstyle.h"
#include "tests/support/desktop.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace Qt::StringLiterals;

class TestDesktopStyle : public QObject {
    Q_OBJECT

private slots:
    void decision_data();
    void decision();
    void windowsStyleOnADarkDesktop();
};

void TestDesktopStyle::decision_data() {
    QTest::addColumn<QString>("style");
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("needed");
    const QPalette light(QColor(0xF0, 0xF0, 0xF0), QColor(0xF0, 0xF0, 0xF0));
    QTest::newRow("windows style, dark") << u"windowsvista"_s << DarkDesktopPalette() << true;
    QTest::newRow("as Qt names it") << u"WindowsVista"_s << DarkDesktopPalette() << true;
    QTest::newRow("windows style, light") << u"windowsvista"_s << light << false;
    QTest::newRow("fusion, dark") << u"fusion"_s << DarkDesktopPalette() << false;
    // The classic style draws from the palette alone (a high-contrast desktop turns the
    // theme off).
    QTest::newRow("classic windows, dark") << u"windows"_s << DarkDesktopPalette() << false;
}

void TestDesktopStyle::decision() {
    QFETCH(QString, style);
    QFETCH(QPalette, palette);
    QFETCH(bool, needed);
    QCOMPARE(NeedsPaletteStyle(style, palette), needed);
}

void TestDesktopStyle::windowsStyleOnADarkDesktop() {
    if (!QStyleFactory::keys().contains(u"windowsvista"_s, Qt::CaseInsensitive))
        QSKIP("Windows' own style is there on Windows only");
    QApplication::setStyle(u"windowsvista"_s);
    FollowDesktopPalette();
    QCOMPARE(QApplication::style()->name(), u"windowsvista"_s);
    QApplication::setPalette(DarkDesktopPalette());
    FollowDesktopPalette();
    QCOMPARE(QApplication::style()->name(), u"fusion"_s);
    // The dark palette stays.
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x2B, 0x2B, 0x2B));
}

QTEST_MAIN(TestDesktopStyle)
#include "tst_desktopstyle.moc"
