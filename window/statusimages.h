#pragma once

#include <QIcon>
#include <QImage>

struct FrmMain;
class QLabel;

// The pictures of the status indicator, 16 x 16 pixels each, set pixel by pixel so that they
// look the same on every screen and can be checked to the pixel.
enum class StatusLamp { Connected, Busy, NotConnected };
QImage StatusLampImage(StatusLamp lamp);

// The indicator image that is in front, that is the one the operator sees: of the three
// images, the last in Picture2's stacking order. Null before the window is built.
QLabel* FrontImage(const FrmMain& f);

// The tool's own icon (a thermometer with a drop of water), drawn at any size.
QImage ToolIconImage(int size);
QIcon ToolIcon();
