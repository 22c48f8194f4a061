#pragma once

#include <QPalette>
#include <QString>

// Windows' own style draws buttons, tabs, table headers and field frames from the desktop's
// light theme but their texts in the application's palette: with the dark palette of a dark
// desktop those texts come out light on light. Fusion draws everything from the palette.

// True where the window must change style to stay readable: the style named (QStyle::name())
// draws from the light theme and the palette is dark.
bool NeedsPaletteStyle(const QString& styleName, const QPalette& palette);

// Switches the application to Fusion where NeedsPaletteStyle says so. Called once the
// application's palette is the desktop's, before the window is built.
void FollowDesktopPalette();
