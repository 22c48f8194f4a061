#pragma once

#include "assistantwindow/plotscale.h"
#include "trend/trendhistory.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPixmap>
#include <QWidget>

// The trend of temperature (left axis) and humidity (right axis) over the last span, drawn
// from a TrendHistory that someone else fills. A missed reply, or a stretch longer than the
// gap without readings, breaks the line: nothing is drawn where nothing was read.
class TrendPlot : public QWidget {
    Q_OBJECT

public:
    explicit TrendPlot(const TrendHistory* history, QWidget* parent = nullptr);

    void setSpan(qint64 spanMs);
    qint64 span() const { return m_spanMs; }
    // Points further apart than this are not joined.
    void setGap(qint64 gapMs);
    // The right edge: the monotonic time of now and the clock time it stands for.
    void setNow(qint64 nowMs, const QDateTime& clock);

    // Where the readings are drawn, between the axes' labels, in logical pixels.
    QRectF plotArea() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QColor temperatureColour();
    static QColor humidityColour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // What the background (the value grid, the value labels, the legend) is drawn from: as
    // long as none of it changes, the background drawn last time is reused.
    struct BackgroundKey {
        QSize size;
        qreal pixelRatio = 0;
        QFont font;
        QColor base;
        QColor text;
        double temperatureLow = 0, temperatureHigh = 0, temperatureStep = 0;
        double humidityLow = 0, humidityHigh = 0, humidityStep = 0;
        QString temperatureLegend, humidityLegend;
        bool operator==(const BackgroundKey&) const = default;
    };

    int labelWidth() const;
    void drawBackground(QPainter& p, const QRectF& area, const PlotScale& temperature,
                        const PlotScale& humidity) const;

    const TrendHistory* m_history;
    qint64 m_spanMs = 10 * 60 * 1000;
    qint64 m_gapMs = 3000;
    qint64 m_nowMs = 0;
    QDateTime m_clock;
    QPixmap m_background;
    BackgroundKey m_backgroundKey;
};
