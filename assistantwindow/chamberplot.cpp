/*
 * Paints the recorded temperature and humidity of the picked sensors as two panels, one above the
 * other, on a shared time axis. Only the addresses, the span and the gap are held here. Each paint
 * asks the watch session again for samples, tags and the current time, so the session must outlive
 * the painting and a new reading shows at the next repaint. A sensor's place in the address list
 * picks its colour, which ties its legend entry to its line in both panels.
 */
#include "assistantwindow/chamberplot.h"

#include "assistantwindow/plotscale.h"
#include "calibrating/chamberwatchsession.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

using namespace Qt::StringLiterals;

ChamberPlot::ChamberPlot(const ChamberWatchSession* watch, QWidget* parent)
    : QWidget(parent), m_watch(watch) {
    setAccessibleName(tr("所选传感器的曲线"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ChamberPlot::setSensors(const QList<std::uint8_t>& addresses) {
    m_addresses = addresses;
    update();
}

QSize ChamberPlot::sizeHint() const {
    return {fontMetrics().averageCharWidth() * 60, fontMetrics().height() * 16};
}

QSize ChamberPlot::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 30, fontMetrics().height() * 10};
}

QColor ChamberPlot::colour(int n) {
    // Eight colours, then they repeat: n = 8 gets the first one again. n must not be negative,
    // since % keeps the sign and at() needs a valid index.
    static const QList<QColor> colours = {QColor(0x1F, 0x77, 0xB4), QColor(0xE4, 0x57, 0x1A),
                                          QColor(0x2C, 0xA0, 0x2C), QColor(0xC2, 0x3B, 0x8A),
                                          QColor(0x8C, 0x6D, 0x31), QColor(0x17, 0xA2, 0xB8),
                                          QColor(0x7F, 0x5F, 0xD0), QColor(0x9A, 0x9A, 0x20)};
    return colours.at(n % colours.size());
}

void ChamberPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.base());
    const QFontMetrics fm = fontMetrics();
    // The left margin is measured on a sample number, so it follows the font in use.
    const int label = fm.horizontalAdvance(u"100.00"_s) + fm.averageCharWidth();
    const int legend = fm.height() + 4;
    // The half line left free at the bottom holds the lower half of the last axis label, which is
    // centred on the panel's bottom edge.
    const QRectF all =
        QRectF(rect()).adjusted(label, legend, -fm.averageCharWidth(), -fm.height() / 2);
    // One text line is kept between the panels: the low label of the upper one and the high label
    // of the lower one each reach half a line into it.
    const qreal half = (all.height() - fm.height()) / 2;
    const QRectF panels[2] = {
        QRectF(all.left(), all.top(), all.width(), half),
        QRectF(all.left(), all.top() + half + fm.height(), all.width(), half)};
    // The axis ends at the session's own judging time, not at the wall clock, so the right edge
    // agrees with the data drawn.
    const qint64 now = m_watch->judgedAtMs();
    // A load watched for less than the span fills the plot with what there is, a minute at
    // the least, rather than crowding it into the right edge.
    qint64 earliest = now;
    // The temperature samples alone set the start of the axis, and the humidity panel shares it.
    // Taking first() as the earliest relies on the samples being in order of time.
    for (const std::uint8_t address : std::as_const(m_addresses)) {
        const QList<Sample> samples = m_watch->samples(address, Quantity::Temperature);
        if (!samples.isEmpty())
            earliest = std::min(earliest, samples.first().atMs);
    }
    // With the default span, 20 s of readings give a width of 60 000 ms, 4 minutes give 240 000
    // and 30 minutes are cut to 600 000. The lower bound also keeps the division by width below
    // away from zero. std::clamp needs m_spanMs to be at least that minute.
    const qint64 width = std::clamp<qint64>(now - earliest, 60 * 1000, m_spanMs);
    const qint64 from = now - width;

    // The legend: each picked sensor's tag in its colour.
    qreal x = label;
    for (int i = 0; i < m_addresses.size(); ++i) {
        const ChamberRow row = m_watch->row(m_addresses.at(i));
        const QString name = row.tag.isEmpty() ? QString::number(row.address) : row.tag;
        p.setPen(QPen(colour(i), 3));
        p.drawLine(QPointF(x, legend / 2.0), QPointF(x + fm.averageCharWidth() * 2, legend / 2.0));
        x += fm.averageCharWidth() * 2.5;
        p.setPen(pal.color(QPalette::Text));
        p.drawText(QPointF(x, fm.ascent() + 2), name);
        x += fm.horizontalAdvance(name) + fm.averageCharWidth() * 2;
    }

    for (int panel = 0; panel < 2; ++panel) {
        const Quantity quantity = panel == 0 ? Quantity::Temperature : Quantity::Humidity;
        const QRectF area = panels[panel];
        QList<QList<Sample>> series;
        // The limits start crossed over, so low > high still holds after the loop exactly when no
        // good sample lies in the window.
        double low = std::numeric_limits<double>::max();
        double high = std::numeric_limits<double>::lowest();
        for (const std::uint8_t address : std::as_const(m_addresses)) {
            QList<Sample> samples = m_watch->samples(address, quantity);
            for (const Sample& s : std::as_const(samples)) {
                // The same test as in the drawing loop: a bad or older sample that is not drawn
                // must not stretch the scale either.
                if (s.good && s.atMs >= from) {
                    low = std::min(low, s.value);
                    high = std::max(high, s.value);
                }
            }
            series << samples;
        }
        // With nothing to show, the axes are still drawn, from 20 to 30 °C or from 40 to 50 %RH
        // before NiceScale.
        if (low > high) {
            low = quantity == Quantity::Temperature ? 20.0 : 40.0;
            high = low + 10.0;
        }
        const PlotScale scale = NiceScale(low, high, quantity == Quantity::Temperature ? 0.2 : 1.0);
        p.setPen(QPen(pal.color(QPalette::Mid), 1));
        p.drawRect(area);
        // A step of 0.05 needs two decimals to be told apart on the labels; from 0.1 up one is
        // enough.
        const int decimals = scale.step < 0.1 ? 2 : 1;
        p.setPen(pal.color(QPalette::Text));
        for (const double v : {scale.low, scale.high}) {
            // Widget y grows downwards, so values are measured up from the bottom edge: on a scale
            // of 20 to 30, 25 lands halfway up and 30 on the top edge.
            const qreal y =
                area.bottom() - (v - scale.low) / (scale.high - scale.low) * area.height();
            p.drawText(QRectF(0, y - fm.height() / 2.0, label - 4, fm.height()),
                       Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'f', decimals));
        }
        p.drawText(QRectF(area.left() + 4, area.top(), area.width(), fm.height()),
                   Qt::AlignLeft | Qt::AlignTop,
                   quantity == Quantity::Temperature ? tr("温度 °C") : tr("湿度 %RH"));
        // The clip is undone after each panel; left in force, it would cut off the axis labels of
        // the next one, which are drawn before its own clip is set.
        p.save();
        p.setClipRect(area);
        for (int i = 0; i < series.size(); ++i) {
            QPainterPath path;
            bool joined = false;
            qint64 lastAt = 0;
            for (const Sample& s : std::as_const(series.at(i))) {
                // A skipped sample breaks the line even when its neighbours are close enough in
                // time to be joined.
                if (!s.good || s.atMs < from) {
                    joined = false;
                    continue;
                }
                const QPointF point(area.left() +
                                        double(s.atMs - from) / double(width) * area.width(),
                                    area.bottom() - (s.value - scale.low) /
                                                        (scale.high - scale.low) * area.height());
                // With the default gap, samples 3000 ms apart are joined and samples 3001 ms apart
                // start a new stretch.
                if (joined && s.atMs - lastAt <= m_gapMs)
                    path.lineTo(point);
                else
                    path.moveTo(point);
                joined = true;
                lastAt = s.atMs;
            }
            p.setPen(QPen(colour(i), 1.5));
            p.drawPath(path);
        }
        p.restore();
    }
}
