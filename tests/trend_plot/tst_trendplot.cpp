// The trend's history keeps an hour and no more; the plot draws both quantities with a gap
// where replies were missed, never a line across it, and scales its axes to the readings so
// that no line reaches a value that was not read.

#include "assistantwindow/plotscale.h"
#include "assistantwindow/trendplot.h"
#include "trend/trendhistory.h"

#include <QImage>
#include <QTest>
#include <limits>

namespace {

constexpr qint64 kSecond = 1000;

// How many pixels in the columns [left, right) and rows [top, bottom) are within a small
// distance of the colour.
int PixelsOf(const QImage& image, const QColor& colour, int left, int right, int top = 0,
             int bottom = std::numeric_limits<int>::max()) {
    int count = 0;
    for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
        for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y) {
            const QRgb p = image.pixel(x, y);
            if (std::abs(qRed(p) - colour.red()) < 40 &&
                std::abs(qGreen(p) - colour.green()) < 40 &&
                std::abs(qBlue(p) - colour.blue()) < 40)
                ++count;
        }
    }
    return count;
}

// The last minute up to 60 s, 600 × 300, a reply missed where 3 s pass without one, rendered
// at `dpr`; with the plot's area, in logical pixels.
struct RenderedMinute {
    QImage image;
    QRectF area;
};

RenderedMinute RenderMinute(const TrendHistory& history, qreal dpr) {
    TrendPlot plot(&history);
    plot.resize(600, 300);
    plot.setSpan(60 * kSecond);
    plot.setGap(3 * kSecond);
    plot.setNow(60 * kSecond, QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
    QImage image(plot.size() * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    plot.render(&image);
    return {image, plot.plotArea()};
}

} // namespace

class TestTrendPlot : public QObject {
    Q_OBJECT

private slots:
    void historyKeepsOnlyTheLongestSpan_data();
    void historyKeepsOnlyTheLongestSpan();
    void historyIgnoresTimeGoingBack();
    void samplesMarkMissedReplies();
    void niceScale_data();
    void niceScale();
    void missedRepliesAreAGapNotALine_data();
    void missedRepliesAreAGapNotALine();
    void readingBeforeTheSpanIsNotDrawnAtTheEdge_data();
    void readingBeforeTheSpanIsNotDrawnAtTheEdge();
};

void TestTrendPlot::historyKeepsOnlyTheLongestSpan_data() {
    QTest::addColumn<qint64>("intervalMs");
    QTest::addColumn<qint64>("runMs");
    QTest::newRow("two hours at 100 ms") << qint64(100) << 2 * TrendHistory::kHourMs;
    QTest::newRow("a day at 1 s") << qint64(1000) << 24 * TrendHistory::kHourMs;
}

// However long the watch runs, the history holds an hour plus the batch it drops at once,
// in the block it was given at the start: a long watch does not grow.
void TestTrendPlot::historyKeepsOnlyTheLongestSpan() {
    QFETCH(qint64, intervalMs);
    QFETCH(qint64, runMs);
    TrendHistory history;
    history.reserveFor(intervalMs);
    const qsizetype room = history.points().capacity();
    const qsizetype hour = TrendHistory::kHourMs / intervalMs;
    qsizetype most = 0;
    for (qint64 t = 0; t <= runMs; t += intervalMs) {
        history.add({t, 20.0, 50.0});
        most = std::max(most, history.points().size());
    }
    QCOMPARE(history.points().capacity(), room);
    QVERIFY2(most <= hour + hour / 15 + 2, qPrintable(QString::number(most)));
    QCOMPARE(history.points().constLast().atMs, runMs - runMs % intervalMs);
    QVERIFY(history.points().constFirst().atMs <= runMs - TrendHistory::kHourMs);
    // What the longest span shows is all there.
    QCOMPARE(history.since(runMs - TrendHistory::kHourMs).size(), hour + 1);
}

void TestTrendPlot::historyIgnoresTimeGoingBack() {
    TrendHistory history;
    history.add({5000, 20.0, 50.0});
    history.add({4000, 21.0, 51.0});
    QCOMPARE(history.points().size(), 1);
}

void TestTrendPlot::samplesMarkMissedReplies() {
    TrendHistory history;
    history.add({0, 20.0, 50.0});
    history.add({1000, std::nullopt, std::nullopt});
    history.add({2000, 20.5, 51.0});
    const QList<Sample> t = history.samples(Quantity::Temperature, 1000);
    // The point before the start comes along: a run may begin before the window.
    QCOMPARE(t.size(), 3);
    QVERIFY(t.at(0).good);
    QVERIFY(!t.at(1).good);
    QCOMPARE(t.at(2).value, 20.5);
    QCOMPARE(history.samples(Quantity::Humidity, 0).at(2).value, 51.0);
}

void TestTrendPlot::niceScale_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("minimumRange");
    QTest::addColumn<double>("scaleLow");
    QTest::addColumn<double>("scaleHigh");
    QTest::addColumn<double>("step");
    QTest::newRow("a steady 25.00 widens to half a degree around it")
        << 25.0 << 25.0 << 0.5 << 24.7 << 25.3 << 0.1;
    QTest::newRow("20 to 30 in steps of 2") << 20.3 << 29.6 << 0.5 << 20.0 << 30.0 << 2.0;
    QTest::newRow("below zero") << -12.0 << -3.0 << 0.5 << -12.0 << -2.0 << 2.0;
}

void TestTrendPlot::niceScale() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(double, minimumRange);
    const PlotScale scale = NiceScale(low, high, minimumRange);
    QFETCH(double, scaleLow);
    QFETCH(double, scaleHigh);
    QFETCH(double, step);
    QVERIFY2(std::fabs(scale.low - scaleLow) < 1e-9, qPrintable(QString::number(scale.low)));
    QVERIFY2(std::fabs(scale.high - scaleHigh) < 1e-9, qPrintable(QString::number(scale.high)));
    QVERIFY(std::fabs(scale.step - step) < 1e-9);
    QVERIFY(scale.low <= low && scale.high >= high);
}

void TestTrendPlot::missedRepliesAreAGapNotALine_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("100 %") << qreal(1);
    QTest::newRow("200 %") << qreal(2);
}

// A minute at 1 s: readings from 0 to 24 s, replies missed from 25 to 34 s, readings again
// from 35 s. Temperature climbs and humidity falls across the gap, so a line joining the two
// runs would cross the gap's columns diagonally.
void TestTrendPlot::missedRepliesAreAGapNotALine() {
    QFETCH(qreal, dpr);
    TrendHistory history;
    for (int s = 0; s <= 60; ++s) {
        if (s >= 25 && s < 35)
            history.add({s * kSecond, std::nullopt, std::nullopt});
        else
            history.add({s * kSecond, 20.0 + s * 0.1, 60.0 - s * 0.2});
    }
    const auto [image, area] = RenderMinute(history, dpr);
    auto x = [&](int second) {
        return static_cast<int>((area.left() + area.width() * second / 60.0) * dpr);
    };
    const int gapLeft = x(26) + static_cast<int>(2 * dpr);
    const int gapRight = x(34) - static_cast<int>(2 * dpr);
    QVERIFY(gapRight > gapLeft + 10);
    QVERIFY(PixelsOf(image, TrendPlot::temperatureColour(), x(5), x(20)) > 0);
    QVERIFY(PixelsOf(image, TrendPlot::humidityColour(), x(5), x(20)) > 0);
    QVERIFY(PixelsOf(image, TrendPlot::temperatureColour(), x(40), x(55)) > 0);
    QCOMPARE(PixelsOf(image, TrendPlot::temperatureColour(), gapLeft, gapRight), 0);
    QCOMPARE(PixelsOf(image, TrendPlot::humidityColour(), gapLeft, gapRight), 0);
}

void TestTrendPlot::readingBeforeTheSpanIsNotDrawnAtTheEdge_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<double>("temperatureBefore");
    QTest::addColumn<double>("humidityBefore");
    QTest::newRow("temperature far above, 100 %") << qreal(1) << 80.0 << 50.0;
    QTest::newRow("humidity far below, 200 %") << qreal(2) << 20.0 << 5.0;
    QTest::newRow("both far off, 200 %") << qreal(2) << -10.0 << 95.0;
}

// A steady 20.0 °C and 50.0 %RH over the whole minute shown, and one reading a second before
// it that is far off. The axes centre the steady readings (both lines on the middle row, the
// temperature's drawn over the humidity's); the line that joins the earlier reading must not
// show up as a stroke to the plot's top or bottom edge, a value never read in the span.
void TestTrendPlot::readingBeforeTheSpanIsNotDrawnAtTheEdge() {
    QFETCH(qreal, dpr);
    QFETCH(double, temperatureBefore);
    QFETCH(double, humidityBefore);
    TrendHistory history;
    history.add({-kSecond, temperatureBefore, humidityBefore});
    for (int s = 0; s <= 60; ++s)
        history.add({s * kSecond, 20.0, 50.0});
    const auto [image, area] = RenderMinute(history, dpr);
    const int left = static_cast<int>((area.left() - 4) * dpr);
    const int right = static_cast<int>((area.right() + 4) * dpr);
    const int top = static_cast<int>((area.top() - 4) * dpr);
    const int bottom = static_cast<int>((area.bottom() + 4) * dpr);
    const int middle = static_cast<int>(area.center().y() * dpr);
    const int band = static_cast<int>(4 * dpr);
    QVERIFY(PixelsOf(image, TrendPlot::temperatureColour(), left, right, middle - band,
                     middle + band) > 0);
    for (const QColor& colour : {TrendPlot::temperatureColour(), TrendPlot::humidityColour()}) {
        QCOMPARE(PixelsOf(image, colour, left, right, top, middle - band), 0);
        QCOMPARE(PixelsOf(image, colour, left, right, middle + band, bottom), 0);
    }
}

QTEST_MAIN(TestTrendPlot)
#include "tst_trendplot.moc"
