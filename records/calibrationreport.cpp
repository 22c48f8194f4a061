/*
 * Draws one calibration record as a single A4 page, from the top down. A running y is passed into
 * DrawRows and comes back as the baseline for whatever follows, so moving or adding a block shifts
 * everything beneath it. Coordinates are device dots at 300 to the inch, measured from one left
 * margin. The record is only read, and its verdict, fate, result and reason are put into words by
 * RecordTexts. No second page is ever started, so all the content has to fit on one.
 */
#include "records/calibrationreport.h"

#include "records/recordtexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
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

// Dashes keep a value that was never obtained apart from a real reading of 0.00.
QString Optional(const std::optional<double>& v) {
    return v ? Value(*v) : u"--"_s;
}

QString Time(const QDateTime& time) {
    return time.isValid() ? time.toString(u"yyyy-MM-dd HH:mm:ss"_s) : u"--"_s;
}

QString QuantityWithUnit(Quantity quantity) {
    return quantity == Quantity::Temperature ? CalibrationReport::tr("温度 (°C)")
                                             : CalibrationReport::tr("湿度 (%RH)");
}

// Draws rows of cells at y, each column starting at its x; returns the y below them.
int DrawRows(QPainter& p, int y, const QList<int>& columns, const QList<QStringList>& rows,
             int rowHeight) {
    // y is the baseline of the first row, not its top. A row is drawn only as far as both its
    // cells and the columns reach, so a two-cell row is fine and surplus cells are left out.
    for (const QStringList& row : rows) {
        for (int i = 0; i < row.size() && i < columns.size(); ++i)
            p.drawText(columns.at(i), y, row.at(i));
        y += rowHeight;
    }
    return y;
}

// Columns at the given offsets from the margin, in tenths of an inch.
QList<int> Columns(int margin, int dpi, const QList<int>& tenths) {
    QList<int> columns;
    // Multiplying before dividing keeps the integer result exact: at 300 dpi and a margin of 200,
    // an offset of 11 tenths gives 200 + 3300 / 10 = 530.
    for (const int t : tenths)
        columns << margin + dpi * t / 10;
    return columns;
}

} // namespace

QString WriteCalibrationReport(const QString& path, const CalibrationRecord& record,
                               const QString& creator) {
    // QPdfWriter does not report a file it cannot create; try it first.
    {
        // Opening for writing creates the file or empties an existing one, so the old content is
        // gone even if a later step fails. The block closes the probe before the writer opens the
        // same path.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            return probe.errorString();
    }
    QPdfWriter pdf(path);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    // Set before painting begins, as the margin, the columns and the font metrics are all derived
    // from it.
    pdf.setResolution(300);
    pdf.setTitle(CalibrationReport::tr("校准报告"));
    pdf.setCreator(creator);
    // Declared after the writer it paints on, so on an early return the painter is destroyed
    // first.
    QPainter p;
    if (!p.begin(&pdf))
        return u"cannot start the PDF"_s;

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
    // Measured against the PDF device; metrics for the screen would give a line height in the
    // wrong scale for 300 dpi.
    const int line = QFontMetrics(body, &pdf).height() * 3 / 2;
    y = DrawRows(p, y, {margin, margin + dpi * 2},
                 {{CalibrationReport::tr("串口"), record.port},
                  {CalibrationReport::tr("波特率"), QString::number(record.baud)},
                  {CalibrationReport::tr("地址"), QString::number(record.address)},
                  {CalibrationReport::tr("开始"), Time(record.started)},
                  {CalibrationReport::tr("写入"), Time(record.written)},
                  {CalibrationReport::tr("结束"), Time(record.finished)}},
                 line);
    y += line / 2;

    // The readings and the verdict, then the writes.
    const QList<int> readings = Columns(margin, dpi, {0, 11, 20, 28, 37, 46});
    const QList<int> writes = Columns(margin, dpi, {0, 11, 22, 33, 53});
    QList<QStringList> readingRows;
    QList<QStringList> writeRows;
    for (const Quantity quantity : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& c = record.quantity(quantity);
        // A quantity that was not calibrated is left out of both tables. With neither present, the
        // headings stand alone, and DrawRows returns y unchanged for the empty lists.
        if (!c)
            continue;
        readingRows.append({QuantityWithUnit(quantity), Value(c->reference), Value(c->tolerance),
                            Value(c->asFound), Optional(c->asLeft),
                            c->verdict ? RecordTexts::verdict(*c->verdict) : u"--"_s});
        writeRows.append({QuantityWithUnit(quantity), Value(c->offsetBefore), Value(c->offsetMeant),
                          RecordTexts::fate(c->fate), Optional(c->offsetNow)});
    }
    p.setFont(bold);
    y = DrawRows(p, y, readings,
                 {{CalibrationReport::tr("量"), CalibrationReport::tr("参考值"),
                   CalibrationReport::tr("容差 ±"), CalibrationReport::tr("校准前"),
                   CalibrationReport::tr("校准后"), CalibrationReport::tr("结果")}},
                 line);
    p.setFont(body);
    y = DrawRows(p, y, readings, readingRows, line);
    y += line / 2;
    p.setFont(bold);
    y = DrawRows(p, y, writes,
                 {{CalibrationReport::tr("量"), CalibrationReport::tr("原修正值"),
                   CalibrationReport::tr("拟写入"), CalibrationReport::tr("写入"),
                   CalibrationReport::tr("传感器中现为")}},
                 line);
    p.setFont(body);
    y = DrawRows(p, y, writes, writeRows, line);
    y += line;

    p.setFont(title);
    p.drawText(margin, y, CalibrationReport::tr("结论：%1").arg(RecordTexts::result(record)));
    y += line * 3 / 2;
    p.setFont(body);
    const QString reason = RecordTexts::reason(record);
    // The reason takes up a line only when there is one, so the notes and the signature line move
    // up for a run without it.
    if (!reason.isEmpty()) {
        p.drawText(margin, y, reason);
        y += line;
    }
    y += line / 2;
    p.drawText(margin, y,
               CalibrationReport::tr("校准前、校准后的读数为稳定窗口内的平均值。每次写入之后都读回"
                                     "传感器中的修正值（“传感器中现为”；“--”：未能读回）。"));
    y += line * 3;
    p.drawText(
        margin, y,
        CalibrationReport::tr("校准人：____________________      日期：____________________"));
    // Ending the painter is what completes the document, so its result is checked here rather than
    // left to the destructor, which could not report a failure.
    if (!p.end())
        return u"cannot finish the PDF"_s;
    return {};
}
