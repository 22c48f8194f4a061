#pragma once

#include <QList>
#include <QWidget>
#include <cstdint>

class ChamberWatchSession;

// The settling of the sensors the technician picked in the "watch all" table: temperature above,
// humidity below, one colour per sensor with its tag in the legend, over the last span. A gap
// in the readings breaks the line.
class ChamberPlot : public QWidget {
    Q_OBJECT

public:
    explicit ChamberPlot(const ChamberWatchSession* watch, QWidget* parent = nullptr);

    void setSensors(const QList<std::uint8_t>& addresses);
    QList<std::uint8_t> sensors() const { return m_addresses; }
    void setSpan(qint64 spanMs) { m_spanMs = spanMs; }
    void setGap(qint64 gapMs) { m_gapMs = gapMs; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The colour of the n-th sensor shown: distinct on light and dark backgrounds.
    static QColor colour(int n);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const ChamberWatchSession* m_watch;
    QList<std::uint8_t> m_addresses;
    qint64 m_spanMs = 10 * 60 * 1000;
    qint64 m_gapMs = 3000;
};
