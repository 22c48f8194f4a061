// Shows the real window on an X server with a made-up inventory (an adapter and a UART the
// user may not open), hovers each in the opened port list and saves the screen with its
// tooltip: the pictures to look at when the port list's texts change. Fails when the tooltip
// does not appear, shows another text, or is cut.

#include "serial/porttooltip.h"
#include "tests/support/fakecommcontrol.h"
#include "tests/support/fakeportinventory.h"
#include "window/applicationidentity.h"
#include "window/mainwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QWidget* VisibleTooltip() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    }
    return nullptr;
}

// Hovers the entry until its tooltip shows and stays up. Any focus, activation or Leave event
// hides a tooltip, and a loaded X server may deliver those of the popup's opening only after
// the tooltip appeared, so a tooltip that goes away is hovered again, a few times at most.
QWidget* HoverUntilTooltipStays(QAbstractItemView* view, int row) {
    const QModelIndex entry = view->model()->index(row, 0);
    const QString expected = PortTooltip(row + 1);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        view->setCurrentIndex(entry);
        const QPoint at = view->visualRect(entry).center();
        QTest::mouseMove(view->viewport(), at);
        // The pointer's own Enter and Leave events settle before the tooltip is asked for.
        if (!QTest::qWaitFor([&] { return view->viewport()->underMouse(); }, 5000))
            std::fprintf(stderr, "the pointer has not reached entry %d\n", row);
        QTest::qWait(200);
        QHelpEvent hover(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &hover);

        if (!QTest::qWaitFor([&] { return VisibleTooltip() && QToolTip::text() == expected; },
                             10000)) {
            std::fprintf(stderr, "no tooltip for entry %d\n", row);
            return nullptr;
        }
        // A tooltip being hidden stays up 300 ms more; past that, one still up stays up.
        QTest::qWait(700);
        if (QWidget* tip = VisibleTooltip(); tip && QToolTip::text() == expected)
            return tip;
        std::fprintf(stderr, "the tooltip for entry %d went away (attempt %d)\n", row, attempt);
    }
    return nullptr;
}

// Hovers the port list's entry and saves the screen around the window and the tooltip.
bool Shoot(MainWindow& window, int row, const QString& file) {
    QComboBox* ports = window.form().Combo1;
    ports->showPopup();
    QAbstractItemView* view = ports->view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 10000) ||
        !QTest::qWaitForWindowExposed(view->window(), 10000)) {
        std::fprintf(stderr, "the port list did not open\n");
        return false;
    }
    QWidget* tip = HoverUntilTooltipStays(view, row);
    if (!tip)
        return false;
    std::printf("%s: tooltip %dx%d (needs %dx%d)\n%s\n", qPrintable(file), tip->width(),
                tip->height(), tip->sizeHint().width(), tip->sizeHint().height(),
                qPrintable(QToolTip::text()));
    if (tip->width() < tip->sizeHint().width() || tip->height() < tip->sizeHint().height()) {
        std::fprintf(stderr, "the tooltip is cut\n");
        return false;
    }

    const QRect area = window.frameGeometry()
                           .united(tip->geometry())
                           .united(QRect(view->mapToGlobal(QPoint(0, 0)), view->size()))
                           .adjusted(-8, -8, 8, 8);
    QScreen* screen = window.screen();
    const QRect onScreen = area.intersected(screen->geometry());
    const QPixmap shot =
        screen->grabWindow(0, onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
    ports->hidePopup();
    QToolTip::hideText(); // after a delay: the next tooltip must not be the one going away
    if (!QTest::qWaitFor([] { return !VisibleTooltip(); }, 10000))
        std::fprintf(stderr, "the tooltip stays up\n");
    if (!shot.save(file)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SetApplicationIdentity();
    QApplication::setEffectEnabled(Qt::UI_AnimateTooltip, false);
    QApplication::setEffectEnabled(Qt::UI_FadeTooltip, false);
    if (argc != 2) {
        std::fprintf(stderr, "usage: porttipshot <folder>\n");
        return 2;
    }
    if (QGuiApplication::platformName() != u"xcb"_s) {
        std::fprintf(stderr, "needs the xcb platform, got %s\n",
                     qPrintable(QGuiApplication::platformName()));
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    FakePortInventory inventory;
    inventory.entries = {{u"/dev/ttyS0"_s, QString(), QString()},
                         {u"/dev/ttyS1"_s, QString(), QString(), true},
                         {u"/dev/ttyUSB0"_s, u"USB-RS485 Converter"_s, u"A10K3XYZ"_s}};
    inventory.accessOf = {{u"/dev/ttyUSB0"_s, DeviceAccess::Granted},
                          {u"/dev/ttyS0"_s, DeviceAccess::Denied}};

    FakeCommControl port;
    MainWindow window(port);
    window.load();
    window.move(40, 40);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 20000)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    QTest::qWait(200);
    const bool ok = Shoot(window, 0, folder.filePath(u"port-tooltip-adapter.png"_s)) &&
                    Shoot(window, 1, folder.filePath(u"port-tooltip-no-permission.png"_s));
    return ok ? 0 : 1;
}
