// Shows the real window on an X server and saves what it looks like: the screenshot to look at
// when the layout changes. Fails when the window did not draw (blank or no green lamp).

#include "tests/support/fakecommcontrol.h"
#include "window/applicationidentity.h"
#include "window/mainwindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetApplicationIdentity();
    if (argc != 2) {
        std::fprintf(stderr, "usage: windowshot <file.png>\n");
        return 2;
    }
    if (QGuiApplication::platformName() != u"xcb"_s) {
        std::fprintf(stderr, "needs the xcb platform, got %s\n",
                     qPrintable(QGuiApplication::platformName()));
        return 2;
    }

    FakeCommControl port;
    MainWindow window(port);
    window.load();
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    QTest::qWait(200);
    const QImage shot = window.grab().toImage();
    if (!shot.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    const QPoint lamp = window.form().imgConnected->mapTo(&window, QPoint(8, 8));
    const QColor lampColour = shot.pixelColor((QPointF(lamp) * shot.devicePixelRatio()).toPoint());
    const QColor corner = shot.pixelColor(2, 2);
    std::printf("window %dx%d, lamp %s, background %s\n", shot.width(), shot.height(),
                qPrintable(lampColour.name()), qPrintable(corner.name()));
    if (lampColour != QColor(0x28, 0xFA, 0x02) || corner != QColor(0xE0, 0xE0, 0xE0)) {
        std::fprintf(stderr, "the window did not draw as designed\n");
        return 1;
    }
    return 0;
}
