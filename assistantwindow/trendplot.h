#pragma once

#include "trend/trendhistory.h"

#include <QDateTime>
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
    int labelWidth() const;

    const TrendHistory* m_history;
    qint64 m_spanMs = 10 * 60 * 1000;
    qint64 m_gapMs = 3000;
    qint64 m_nowMs = 0;
    QDateTime m_clock;
};
