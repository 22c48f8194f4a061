/*
 * Draws one calibration record as a PDF page and returns an error text, empty on success. A
 * running baseline y, in device dots, goes through the whole drawing: each block is drawn at y and
 * then moves it down, so the order of the calls is the order on the page. Small helpers turn
 * numbers, times and verdicts into cell texts, and DrawRows() places them for both the sensor data
 * and the results.
 */
#include "assistantwindow/calibrationreport.h"

#include "assistantwindow/assistanttitle.h"
#include "assistantwindow/problemtext.h"

#include <QCoreApplication>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

using namespace Qt::StringLiterals;

namespace {

// The report's texts, translated under one context.
class CalibrationReport {
    Q_DECLARE_TR_FUNCTIONS(CalibrationReport)
};

QString Value(double v) {
    return QString::number(v, 'f', 2);
}

// A time the run never reached is an invalid QDateTime and prints as "--".
QString Time(const QDateTime& time) {
    return time.isValid() ? time.toString(u"yyyy-MM-dd HH:mm:ss"_s) : u"--"_s;
}

QString VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return CalibrationReport::tr("合格");
    case Verdict::Fail:
        return CalibrationReport::tr("不合格");
    case Verdict::MovedAway:
        return CalibrationReport::tr("不合格（读数离参考值更远了）");
    }
    return {};
}

// Draws rows of cells at y, each column starting at its x; returns the y below them.
int DrawRows(QPainter& p, int y, const QList<int>& columns, const QList<QStringList>& rows,
             int rowHeight) {
    for (const QStringList& row : rows) {
        // The shorter of the row and the column list sets how many cells are drawn, so surplus
        // cells are dropped instead of reading past the end of columns.
        for (int i = 0; i < row.size() && i < columns.size(); ++i)
            p.drawText(columns.at(i), y, row.at(i));
        y += rowHeight;
    }
    return y;
}

} // namespace

QString WriteCalibrationReport(const QString& path, const CalibrationRecord& record) {
    // QPdfWriter does not report a file it cannot create; try it first.
    {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            return ProblemText::forFile(path, probe.errorString());
    }
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(300);
    pdf.setTitle(CalibrationReport::tr("校准报告"));
    pdf.setCreator(AssistantTitle());
    QPainter p;
    if (!p.begin(&pdf))
        return CalibrationReport::tr("无法创建 PDF");

    // Distances derive from the resolution set above: at 300 dpi the margin is 300 * 2 / 3 = 200
    // dots and the first baseline 200 + 100 = 300.
    const int dpi = pdf.resolution();
    const int margin = dpi * 2 / 3;
    QFont title = p.font();
    title.setPointSizeF(18);
    title.setBold(true);
    QFont body = p.font();
    body.setPointSizeF(11);
    QFont bold = body;
    bold.setBold(true);

    int y = margin + dpi / 3;
    p.setFont(title);
    p.drawText(margin, y, CalibrationReport::tr("KV4627S 温湿度传感器校准报告"));
    y += dpi / 2;

    p.setFont(body);
    // Measured for the PDF device, because a font's height in dots depends on the resolution;
    // metrics for a coarser screen would pack the rows too tightly.
    const int line = QFontMetrics(body, &pdf).height() * 3 / 2;
    const int second = margin + dpi * 2;
    y = DrawRows(p, y, {margin, second},
                 {{CalibrationReport::tr("串口"), record.port},
                  {CalibrationReport::tr("波特率"), QString::number(record.baud)},
                  {CalibrationReport::tr("地址"), QString::number(record.address)},
                  {CalibrationReport::tr("开始"), Time(record.started)},
                  {CalibrationReport::tr("写入"), Time(record.written)},
                  {CalibrationReport::tr("结束"), Time(record.finished)}},
                 line);
    y += line / 2;

    // Offsets in tenths of an inch, multiplied before dividing so the integer division loses
    // little: 300 * 9 / 10 = 270 puts the second column at 470. The sixth column is the widest
    // step because it holds two values and an arrow.
    const QList<int> columns{margin,
                             margin + dpi * 9 / 10,
                             margin + dpi * 17 / 10,
                             margin + dpi * 25 / 10,
                             margin + dpi * 33 / 10,
                             margin + dpi * 41 / 10,
                             margin + dpi * 52 / 10};
    p.setFont(bold);
    y = DrawRows(p, y, columns,
                 {{CalibrationReport::tr("量"), CalibrationReport::tr("参考值"),
                   CalibrationReport::tr("容差 ±"), CalibrationReport::tr("校准前"),
                   CalibrationReport::tr("校准后"), CalibrationReport::tr("修正值 前 → 后"),
                   CalibrationReport::tr("结果")}},
                 line);
    p.setFont(body);
    QList<QStringList> rows;
    // A quantity that was not calibrated is an empty optional and gets no row. Comparing the
    // pointer with the record's member tells which of the two is being printed.
    for (const auto* q : {&record.temperature, &record.humidity}) {
        if (!q->has_value())
            continue;
        const CalibratedQuantity& c = **q;
        rows.append({q == &record.temperature ? CalibrationReport::tr("温度 (°C)")
                                              : CalibrationReport::tr("湿度 (%RH)"),
                     Value(c.reference), Value(c.tolerance), Value(c.asFound), Value(c.asLeft),
                     Value(c.offsetBefore) + u" → "_s + Value(c.offsetAfter),
                     VerdictText(c.verdict)});
    }
    y = DrawRows(p, y, columns, rows, line);
    y += line;

    p.setFont(title);
    p.drawText(margin, y,
               record.passed() ? CalibrationReport::tr("结论：合格")
                               : CalibrationReport::tr("结论：不合格"));
    y += line * 2;
    p.setFont(body);
    p.drawText(margin, y,
               CalibrationReport::tr(
                   "校准前、校准后的读数为读数稳定后稳定窗口内的平均值。修正值写入后已读回核对。"));
    y += line * 3;
    p.drawText(
        margin, y,
        CalibrationReport::tr("校准人：____________________      日期：____________________"));
    // Ended explicitly, since the destructor would discard the result and a failure to complete
    // the file would go unreported.
    if (!p.end())
        return CalibrationReport::tr("无法写完 PDF");
    return {};
}
