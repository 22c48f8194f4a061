/*
 * Shows a batch record as a read-only table, with a row for each quantity a sensor has and a
 * single row for a sensor with none. showRecord() rebuilds all rows on each call, so nothing of an
 * earlier record remains. Each row is passed as a plain list of texts, whose order has to match
 * both the Column enum and the header labels.
 */
#include "assistantwindow/chamberresults.h"

#include "assistantwindow/chambertext.h"
#include "assistantwindow/readingtext.h"
#include "records/recordtexts.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

// ColumnCount stands last in the enum, so its value is the number of columns before it. A new
// column needs an enumerator, a header label and a cell in both kinds of row.
ChamberResults::ChamberResults(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
    setHorizontalHeaderLabels({tr("标签"), tr("地址"), tr("量"), tr("参考值"), tr("校准前"),
                               tr("修正值 原 → 写入"), tr("写入结果"), tr("校准后"), tr("U (k=2)"),
                               tr("判定")});
    setAccessibleName(tr("批量校准结果"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
}

void ChamberResults::showRecord(const BatchRecord& record) {
    // Drops the rows and their items but keeps the headers set in the constructor.
    setRowCount(0);
    auto add = [this](const QStringList& cells) {
        const int row = rowCount();
        insertRow(row);
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells.at(column));
            // Texts of varying length stay left-aligned; the other columns go to the right so that
            // figures line up.
            if (column != Tag && column != Fate && column != VerdictColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item.
            setItem(row, column, item);
        }
    };
    for (const BatchSensor& sensor : record.sensors) {
        bool any = false;
        for (const Quantity quantity : {Quantity::Temperature, Quantity::Humidity}) {
            const std::optional<BatchQuantity>& q = sensor.quantity(quantity);
            if (!q)
                continue;
            any = true;
            const CalibratedQuantity& c = q->calibrated;
            QString fate = RecordTexts::fate(c.fate);
            if (!c.writeDetail.isEmpty())
                fate += u"（%1）"_s.arg(c.writeDetail);
            QString verdict;
            // A quantity without a verdict shows the state of its sensor in that column instead.
            if (c.verdict)
                verdict = RecordTexts::verdict(*c.verdict);
            else
                verdict = ChamberText::sensorState(sensor.state);
            // The offset column shows offsetNow when there is one and otherwise offsetMeant. The
            // uncertainty is the as-left one if present, then the as-found one, then "--", so a
            // row with "--" under as-left can still show an uncertainty.
            add({sensor.tag, QString::number(sensor.address), RecordTexts::quantity(quantity),
                 ReadingText(c.reference), ReadingText(c.asFound),
                 u"%1 → %2"_s.arg(ReadingText(c.offsetBefore), c.offsetNow
                                                                   ? ReadingText(*c.offsetNow)
                                                                   : ReadingText(c.offsetMeant)),
                 fate, c.asLeft ? ReadingText(*c.asLeft) : u"--"_s,
                 q->asLeftUncertainty    ? ReadingText(q->asLeftUncertainty->expanded)
                 : q->asFoundUncertainty ? ReadingText(q->asFoundUncertainty->expanded)
                                         : u"--"_s,
                 verdict});
        }
        if (!any) {
            QString state = ChamberText::sensorState(sensor.state);
            if (!sensor.stateDetail.isEmpty())
                state += u"（%1）"_s.arg(sensor.stateDetail);
            // Seven dashes fill the columns from QuantityColumn to Uncertainty, which puts the
            // state under VerdictColumn.
            add({sensor.tag, QString::number(sensor.address), u"--"_s, u"--"_s, u"--"_s, u"--"_s,
                 u"--"_s, u"--"_s, u"--"_s, state});
        }
    }
}
