#include "assistantwindow/desktopstyle.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

using namespace Qt::StringLiterals;

bool NeedsPaletteStyle(const QString& styleName, const QPalette& palette) {
    // Dark: the window's background darker than its text.
    const bool dark = palette.color(QPalette::Window).lightness() <
                      palette.color(QPalette::WindowText).lightness();
    return dark && styleName.compare(u"windowsvista"_s, Qt::CaseInsensitive) == 0;
}

void FollowDesktopPalette() {
    if (!NeedsPaletteStyle(QApplication::style()->name(), QApplication::palette()))
        return;
    // The application's palette stays the desktop's: Qt keeps the platform's (or one set by
    // hand) across a change of style.
    if (QStyle* fusion = QStyleFactory::create(u"Fusion"_s))
        QApplication::setStyle(fusion);
}
