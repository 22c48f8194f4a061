#pragma once

// Reading what a widget drew: its background colour and where text ("ink") shows on it.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <algorithm>
#include <cstdlib>

// How far a pixel lies from a colour: the largest difference of its three channels.
inline int ColourDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

// The colour that covers most of the area: a widget's background.
inline QColor MostCommonColour(const QImage& image, QRect area = {}) {
    if (area.isNull())
        area = image.rect();
    QHash<QRgb, int> count;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++count[image.pixel(x, y) | 0xFF000000u];
    QRgb best = 0;
    int most = -1;
    for (auto it = count.cbegin(); it != count.cend(); ++it)
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    return QColor::fromRgb(best);
}

// Pixels that stand out from the background by more than a third of the full range:
// the strokes of a text, not the faint edge of a frame.
constexpr int kInkContrast = 85;

inline bool IsInk(const QImage& image, int x, int y, const QColor& background) {
    return ColourDistance(image.pixel(x, y), background.rgb()) > kInkContrast;
}

// The smallest rectangle that holds every ink pixel of the area; null without ink.
inline QRect InkBounds(const QImage& image, const QColor& background, QRect area = {}) {
    if (area.isNull())
        area = image.rect();
    QRect bounds;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsInk(image, x, y, background))
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// The ink pixel farthest from the background: the colour a text is drawn in.
inline QColor StrongestInk(const QImage& image, const QColor& background, QRect area = {}) {
    if (area.isNull())
        area = image.rect();
    QRgb strongest = background.rgb();
    int farthest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = ColourDistance(image.pixel(x, y), background.rgb());
            if (d > farthest) {
                farthest = d;
                strongest = image.pixel(x, y);
            }
        }
    return QColor::fromRgb(strongest | 0xFF000000u);
}

// Runs of rows that hold ink, top to bottom, as (first row, row count): the lines of a text.
inline QList<std::pair<int, int>> InkBands(const QImage& image, const QColor& background,
                                           QRect area) {
    QList<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        bool ink = false;
        for (int x = area.left(); x <= area.right() && !ink; ++x)
            ink = IsInk(image, x, y, background);
        if (ink && !inBand)
            bands.append({y, 0});
        if (ink)
            ++bands.last().second;
        inBand = ink;
    }
    return bands;
}
