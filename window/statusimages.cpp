/*
 * Draws the status lamps and the tool icon in code, and finds which lamp is in front. A lamp is
 * built by sorting each pixel into a ring by its distance from the centre, with hard edges, while
 * the icon is painted with smoothed edges on a 64-unit grid scaled to the wanted size. The front
 * lamp is read from the widget stacking order, so no separate state has to be kept in step with
 * it.
 */
#include "window/statusimages.h"

#include "window/frmmain.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <cmath>

namespace {

struct LampColours {
    QRgb fill;
    QRgb rim;
    QRgb edge;
    QRgb highlight;
    QRgb corner;
};

// The ring radii and highlight position below are fixed for 16 pixels and do not follow a change
// here.
constexpr int kLampSize = 16;

LampColours ColoursOf(StatusLamp lamp) {
    switch (lamp) {
    case StatusLamp::Connected:
        return {qRgb(0x28, 0xFA, 0x02), qRgb(0x56, 0xA2, 0x02), qRgb(0x77, 0xCE, 0x1B),
                qRgb(0xFF, 0xFF, 0xFF), qRgb(0xD4, 0xD0, 0xC8)};
    case StatusLamp::Busy:
        return {qRgb(0xFA, 0xEE, 0x02), qRgb(0x1F, 0x1E, 0x00), qRgb(0xDA, 0xD4, 0xAA),
                qRgb(0xFE, 0xFD, 0xDF), qRgb(0xD4, 0xD0, 0xC8)};
    case StatusLamp::NotConnected:
        break;
    }
    // The red lamp is one flat disc on a transparent ground.
    return {qRgb(0xFF, 0x00, 0x00), qRgb(0xFF, 0x00, 0x00), qRgb(0xFF, 0x00, 0x00),
            qRgb(0xFF, 0xFF, 0xFF), qRgba(0, 0, 0, 0)};
}

} // namespace

QImage StatusLampImage(StatusLamp lamp) {
    const LampColours c = ColoursOf(lamp);
    QImage image(kLampSize, kLampSize, QImage::Format_ARGB32);
    const double centre = kLampSize / 2.0;
    for (int y = 0; y < kLampSize; ++y) {
        for (int x = 0; x < kLampSize; ++x) {
            // Measured from the middle of the pixel, hence the 0.5. In row 8, x = 2 lies 5.52 from
            // the centre and is fill, x = 1 at 6.52 is rim, x = 0 at 7.52 is edge; pixel (0, 0) at
            // 10.6 is corner.
            const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
            QRgb pixel = c.corner;
            if (d <= 5.6)
                pixel = c.fill;
            else if (d <= 6.6)
                pixel = c.rim;
            else if (d <= 7.6)
                pixel = c.edge;
            image.setPixel(x, y, pixel);
        }
    }
    for (int y = 4; y <= 5; ++y)
        for (int x = 4; x <= 5; ++x)
            image.setPixel(x, y, c.highlight);
    return image;
}

QLabel* FrontImage(const FrmMain& f) {
    if (!f.Picture2)
        return nullptr;
    // Qt keeps child widgets in stacking order and raise() moves one to the end, so the first lamp
    // met from the back is the topmost.
    const QObjectList& children = f.Picture2->children();
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (*it == f.imgConnected || *it == f.ImgYellow || *it == f.imgNotConnected)
            return static_cast<QLabel*>(*it);
    }
    return nullptr;
}

QImage ToolIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the ground must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale too: at size 16 the 3-unit outline is 0.75 pixel wide.
    p.scale(size / 64.0, size / 64.0);

    // Thermometer: glass stem and bulb, red column.
    const QColor glass(0xF4, 0xF6, 0xF8);
    const QColor outline(0x3A, 0x40, 0x48);
    const QColor mercury(0xE0, 0x1B, 0x1B);
    QPainterPath stem;
    stem.addRoundedRect(QRectF(14, 4, 16, 42), 8, 8);
    QPainterPath bulb;
    bulb.addEllipse(QPointF(22, 48), 12, 12);
    // Joined into one path so that no outline crosses the glass where stem and bulb overlap.
    const QPainterPath body = stem.united(bulb);
    p.setPen(QPen(outline, 3));
    p.setBrush(glass);
    p.drawPath(body);
    p.setPen(Qt::NoPen);
    p.setBrush(mercury);
    p.drawRoundedRect(QRectF(19, 18, 6, 32), 3, 3);
    p.drawEllipse(QPointF(22, 48), 7.5, 7.5);
    p.setPen(QPen(outline, 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(30, 12 + 8 * i), QPointF(34, 12 + 8 * i));

    // Drop of water: the humidity.
    QPainterPath drop;
    drop.moveTo(50, 22);
    drop.cubicTo(44, 32, 39, 38, 39, 44);
    // The arc's circle is centred on (50, 44) with radius 11: it starts at (39, 44), where the
    // left curve ended, and runs through the bottom to (61, 44).
    drop.arcTo(QRectF(39, 33, 22, 22), 180, 180);
    drop.cubicTo(61, 38, 56, 32, 50, 22);
    p.setPen(QPen(QColor(0x0B, 0x4F, 0x9C), 2.5));
    p.setBrush(QColor(0x2E, 0x8B, 0xE8));
    p.drawPath(drop);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 170));
    p.drawEllipse(QPointF(45.5, 45), 2.5, 4);
    p.end();
    return image;
}

// Each size is drawn afresh, not shrunk from one picture. QPixmap needs the GUI application object
// to exist first.
QIcon ToolIcon() {
    QIcon icon;
    for (int size : {16, 32, 48, 64, 256})
        icon.addPixmap(QPixmap::fromImage(ToolIconImage(size)));
    return icon;
}
