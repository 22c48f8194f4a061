#include "assistantwindow/trendplot.h"

#include "assistantwindow/plotscale.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using ValueOf = std::function<std::optional<double>(const TrendPoint&)>;

std::optional<double> TemperatureOf(const TrendPoint& p) {
    return p.temperature;
}
std::optional<double> HumidityOf(const TrendPoint& p) {
    return p.humidity;
}

// The value a line joining `before` and `after` has at `atMs`, when the two are joined at all.
std::optional<double> Between(std::optional<double> before, qint64 beforeMs,
                              std::optional<double> after, qint64 afterMs, qint64 atMs,
                              qint64 gapMs) {
    if (!before || !after || afterMs - beforeMs > gapMs || afterMs <= beforeMs)
        return std::nullopt;
    const double share =
        static_cast<double>(atMs - beforeMs) / static_cast<double>(afterMs - beforeMs);
    return *before + (*after - *before) * share;
}

// The points as the plot shows them: the reading before the span, which only carries the line
// in from the left edge, becomes the line's value at that edge. Drawn where it was read, a
// reading far off the axes would show as a stroke up to the plot's edge, a value never read
// in the span.
QList<TrendPoint> Shown(QList<TrendPoint> points, qint64 fromMs, qint64 gapMs) {
    if (points.isEmpty() || points.constFirst().atMs >= fromMs)
        return points;
    if (points.size() == 1 || points.at(1).atMs < fromMs) {
        points.removeFirst();
        return points;
    }
    const TrendPoint& before = points.at(0);
    const TrendPoint& after = points.at(1);
    points[0] = {
        fromMs,
        Between(before.temperature, before.atMs, after.temperature, after.atMs, fromMs, gapMs),
        Between(before.humidity, before.atMs, after.humidity, after.atMs, fromMs, gapMs)};
    return points;
}

// The range of one quantity over the points, or a default when none was read.
PlotScale ScaleFor(const QList<TrendPoint>& points, const ValueOf& valueOf, double fallbackLow,
                   double fallbackHigh, double minimumRange) {
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (const TrendPoint& point : points) {
        const std::optional<double> v = valueOf(point);
        if (!v)
            continue;
        low = any ? std::min(low, *v) : *v;
        high = any ? std::max(high, *v) : *v;
        any = true;
    }
    if (!any)
        return NiceScale(fallbackLow, fallbackHigh, minimumRange);
    return NiceScale(low, high, minimumRange);
}

struct Frame {
    QRectF area;
    qint64 fromMs = 0;
    qint64 spanMs = 1;

    double x(qint64 atMs) const {
        return area.left() +
               area.width() * static_cast<double>(atMs - fromMs) / static_cast<double>(spanMs);
    }
    static double y(const QRectF& area, const PlotScale& scale, double v) {
        return area.bottom() - area.height() * (v - scale.low) / (scale.high - scale.low);
    }
};

// The runs of joined readings. Within a run, readings that fall into the same pixel column
// become that column's first, lowest, highest and last value, so an hour at 100 ms costs no
// more to draw than the plot is wide.
QList<QPolygonF> Runs(const QList<TrendPoint>& points, const Frame& frame, const PlotScale& scale,
                      const ValueOf& valueOf, qint64 gapMs) {
    QList<QPolygonF> runs;
    QPolygonF run;
    qint64 lastMs = 0;
    int column = -1;
    double first = 0.0, low = 0.0, high = 0.0, last = 0.0;
    auto flushColumn = [&] {
        if (column < 0)
            return;
        const double x = column;
        run << QPointF(x, first);
        if (low != first || high != first || last != first)
            run << QPointF(x, low) << QPointF(x, high) << QPointF(x, last);
        column = -1;
    };
    auto endRun = [&] {
        flushColumn();
        if (!run.isEmpty())
            runs.append(run);
        run.clear();
    };
    for (const TrendPoint& point : points) {
        const std::optional<double> v = valueOf(point);
        if (!v || ((!run.isEmpty() || column >= 0) && point.atMs - lastMs > gapMs)) {
            endRun();
            if (!v)
                continue;
        }
        lastMs = point.atMs;
        const int x = static_cast<int>(std::lround(frame.x(point.atMs)));
        const double y = Frame::y(frame.area, scale, *v);
        if (x != column) {
            flushColumn();
            column = x;
            first = low = high = last = y;
        } else {
            low = std::min(low, y);
            high = std::max(high, y);
            last = y;
        }
    }
    endRun();
    return runs;
}

// A run is drawn as its segments, each a line of its own: the raster engine strokes a short
// wide line directly, while a polyline of ten minutes of noisy readings becomes one outline
// whose filling cost grows faster than the line's length.
void DrawRuns(QPainter& p, const QList<QPolygonF>& runs, const QColor& colour) {
    p.setPen(QPen(colour, 1.6));
    p.setBrush(colour);
    QList<QLineF> segments;
    for (const QPolygonF& run : runs) {
        if (run.size() == 1) {
            p.drawEllipse(run.first(), 1.6, 1.6); // a lone reading between two gaps
            continue;
        }
        for (qsizetype i = 1; i < run.size(); ++i)
            segments.append(QLineF(run.at(i - 1), run.at(i)));
    }
    p.drawLines(segments);
}

// The grid's colour laid over the base: opaque, so that a grid line is a plain fill. The raster
// engine blends a translucent line that is taller than about a hundred pixels on its thread
// pool, a hand-over per few rows, and on a watch at 1 s the time grid's hand-overs were most
// of what a repaint of the plot cost.
QColor GridColour(const QPalette& palette) {
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    constexpr float kInk = 0.18f;
    const auto mix = [](float b, float t) { return b + (t - b) * kInk; };
    return QColor::fromRgbF(mix(base.redF(), text.redF()), mix(base.greenF(), text.greenF()),
                            mix(base.blueF(), text.blueF()));
}

// Grid lines one pixel wide on whole pixels, filled rather than stroked.
void FillVertical(QPainter& p, double x, double top, double bottom, const QColor& colour) {
    p.fillRect(QRectF(std::floor(x), std::floor(top), 1, std::floor(bottom) - std::floor(top) + 1),
               colour);
}

void FillHorizontal(QPainter& p, double y, double left, double right, const QColor& colour) {
    p.fillRect(QRectF(std::floor(left), std::floor(y), std::floor(right) - std::floor(left) + 1, 1),
               colour);
}

void FillFrame(QPainter& p, const QRectF& area, const QColor& colour) {
    FillHorizontal(p, area.top(), area.left(), area.right(), colour);
    FillHorizontal(p, area.bottom(), area.left(), area.right(), colour);
    FillVertical(p, area.left(), area.top(), area.bottom(), colour);
    FillVertical(p, area.right(), area.top(), area.bottom(), colour);
}

QString AxisNumber(double v, double step) {
    const int decimals = step >= 1.0 ? 0 : (step >= 0.1 ? 1 : 2);
    return QString::number(v, 'f', decimals);
}

// Time ticks at round clock times: every 10 s over a minute, 2 min over ten, 10 min over an
// hour.
qint64 TimeStepFor(qint64 spanMs) {
    if (spanMs <= 60 * 1000)
        return 10 * 1000;
    if (spanMs <= 10 * 60 * 1000)
        return 2 * 60 * 1000;
    return 10 * 60 * 1000;
}

} // namespace

TrendPlot::TrendPlot(const TrendHistory* history, QWidget* parent)
    : QWidget(parent), m_history(history) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("趋势图"));
}

QColor TrendPlot::temperatureColour() {
    return QColor(0xD9, 0x48, 0x1C);
}

QColor TrendPlot::humidityColour() {
    return QColor(0x1F, 0x77, 0xD0);
}

void TrendPlot::setSpan(qint64 spanMs) {
    m_spanMs = std::max<qint64>(1000, spanMs);
    update();
}

void TrendPlot::setGap(qint64 gapMs) {
    m_gapMs = gapMs;
    update();
}

void TrendPlot::setNow(qint64 nowMs, const QDateTime& clock) {
    m_nowMs = nowMs;
    m_clock = clock;
    update();
}

QSize TrendPlot::sizeHint() const {
    return QSize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 16);
}

QSize TrendPlot::minimumSizeHint() const {
    return QSize(fontMetrics().averageCharWidth() * 40, fontMetrics().height() * 9);
}

int TrendPlot::labelWidth() const {
    return fontMetrics().horizontalAdvance(u"-000.0"_s) + fontMetrics().averageCharWidth();
}

QRectF TrendPlot::plotArea() const {
    const QFontMetrics fm = fontMetrics();
    return QRectF(labelWidth() + 6, fm.height() * 1.8, width() - 2 * labelWidth() - 12,
                  height() - fm.height() * 3.4);
}

void TrendPlot::drawBackground(QPainter& p, const QRectF& area, const PlotScale& temperature,
                               const PlotScale& humidity) const {
    const QFontMetrics fm = fontMetrics();
    const int labelWidth = this->labelWidth();
    p.fillRect(rect(), palette().base());

    const QColor grid = GridColour(palette());

    // Value grid and labels: the temperature's ticks on the left lines the grid; the
    // humidity's on the right are placed at their own heights.
    for (const double tick : temperature.ticks)
        FillHorizontal(p, Frame::y(area, temperature, tick), area.left(), area.right(), grid);
    p.setPen(temperatureColour());
    for (const double tick : temperature.ticks) {
        const double y = Frame::y(area, temperature, tick);
        p.drawText(QRectF(0, y - fm.height(), area.left() - 6, 2 * fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, AxisNumber(tick, temperature.step));
    }
    p.setPen(humidityColour());
    for (const double tick : humidity.ticks) {
        const double y = Frame::y(area, humidity, tick);
        p.drawText(QRectF(area.right() + 6, y - fm.height(), labelWidth, 2 * fm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, AxisNumber(tick, humidity.step));
    }

    // Legend above the plot: the unit of each axis in its colour. It lies above the time
    // grid's lines, so it can be drawn before them.
    p.setPen(temperatureColour());
    p.drawText(QRectF(0, 0, width() / 2.0, fm.height() * 1.6), Qt::AlignLeft | Qt::AlignVCenter,
               tr("温度 (°C)"));
    p.setPen(humidityColour());
    p.drawText(QRectF(width() / 2.0, 0, width() / 2.0 - 2, fm.height() * 1.6),
               Qt::AlignRight | Qt::AlignVCenter, tr("湿度 (%RH)"));
}

void TrendPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const QFontMetrics fm = fontMetrics();
    const int labelWidth = this->labelWidth();
    const QRectF area = plotArea();
    if (area.width() < 20 || area.height() < 20) {
        p.fillRect(rect(), palette().base());
        return;
    }

    Frame frame{area, m_nowMs - m_spanMs, m_spanMs};
    const QList<TrendPoint> points = Shown(m_history->since(frame.fromMs), frame.fromMs, m_gapMs);
    const PlotScale temperature = ScaleFor(points, TemperatureOf, 20, 30, 0.5);
    const PlotScale humidity = ScaleFor(points, HumidityOf, 40, 60, 2.0);

    const QColor text = palette().color(QPalette::Text);
    const QColor grid = GridColour(palette());

    // The background changes only when an axis's range does; its labels are much of what a
    // reading would otherwise cost to draw. A fractional scale would not copy pixel for pixel,
    // and is drawn directly.
    const qreal ratio = devicePixelRatioF();
    if (ratio == std::round(ratio)) {
        const BackgroundKey key{size(),
                                ratio,
                                font(),
                                palette().color(QPalette::Base),
                                text,
                                temperature.low,
                                temperature.high,
                                temperature.step,
                                humidity.low,
                                humidity.high,
                                humidity.step,
                                tr("温度 (°C)"),
                                tr("湿度 (%RH)")};
        if (m_background.isNull() || !(key == m_backgroundKey)) {
            QPixmap background(size() * ratio);
            background.setDevicePixelRatio(ratio);
            QPainter b(&background);
            b.setRenderHint(QPainter::Antialiasing);
            b.setFont(font());
            drawBackground(b, area, temperature, humidity);
            b.end();
            m_background = background;
            m_backgroundKey = key;
        }
        p.drawPixmap(0, 0, m_background);
    } else {
        drawBackground(p, area, temperature, humidity);
    }

    // Time axis at round clock times.
    const qint64 step = TimeStepFor(m_spanMs);
    const QString format = step < 60 * 1000 ? u"HH:mm:ss"_s : u"HH:mm"_s;
    if (m_clock.isValid()) {
        const qint64 clockNow = m_clock.toMSecsSinceEpoch() + m_clock.offsetFromUtc() * 1000LL;
        qint64 tickClock = (clockNow - m_spanMs) / step * step + step;
        for (; tickClock <= clockNow; tickClock += step) {
            const qint64 at = m_nowMs - (clockNow - tickClock);
            const double x = frame.x(at);
            FillVertical(p, x, area.top(), area.bottom(), grid);
            const QString label = m_clock.addMSecs(-(clockNow - tickClock)).toString(format);
            const double w = fm.horizontalAdvance(label);
            if (x - w / 2 < area.left() - labelWidth || x + w / 2 > area.right() + labelWidth)
                continue;
            p.setPen(text);
            p.drawText(QRectF(x - w / 2 - 2, area.bottom() + 3, w + 4, fm.height() * 1.4),
                       Qt::AlignHCenter | Qt::AlignTop, label);
        }
    }

    p.save();
    p.setClipRect(area.adjusted(-2, -2, 2, 2));
    DrawRuns(p, Runs(points, frame, humidity, HumidityOf, m_gapMs), humidityColour());
    DrawRuns(p, Runs(points, frame, temperature, TemperatureOf, m_gapMs), temperatureColour());
    p.restore();

    FillFrame(p, area, grid);
    if (points.isEmpty()) {
        p.setPen(text);
        p.drawText(area, Qt::AlignCenter, tr("尚无读数"));
    }
}
