/*
 * Lays out one batch as a PDF: a title, a block of facts about the batch, then a table with one
 * row for each measured quantity of each sensor. The work sits in two callbacks handed to
 * WritePagedPdf: one lays out the content through a PdfFlow, which carries the current position,
 * and the other draws a page's head and foot. Both capture the batch by reference and only read
 * it. Absent readings, and a blank tag, customer or uncertainty, print as two dashes, so that a
 * gap in the data shows as one.
 */
#include "records/batchsummarypdf.h"

#include "records/batchsummary.h"
#include "records/certificatenumber.h"
#include "records/csvtext.h"
#include "records/pdfpages.h"
#include "records/recordtexts.h"

#include <QCoreApplication>
#include <QFontMetrics>

using namespace Qt::StringLiterals;

namespace {

// The summary's texts, translated under one context.
class BatchSummary {
    Q_DECLARE_TR_FUNCTIONS(BatchSummary)
};

QString Dashed(const QString& text) {
    return text.isEmpty() ? u"--"_s : text;
}

// Stands in for the verdict in a row that has none. The switch has no default, so a state outside
// the four named ends at the empty string below it.
QString StateWord(const BatchSensor& s) {
    switch (s.state) {
    case BatchSensorState::Calibrated:
        return BatchSummary::tr("已校准");
    case BatchSensorState::MustBeAlone:
        return BatchSummary::tr("须单独校准");
    case BatchSensorState::NoReply:
        return BatchSummary::tr("无应答");
    case BatchSensorState::NotCalibrated:
        return BatchSummary::tr("未校准");
    }
    return {};
}

} // namespace

QString WriteBatchSummaryPdf(const QString& path, const BatchRecord& batch, const QDate& issued,
                             const QString& creator) {
    const auto decorate = [&](PdfFlow& f) {
        QPainter& p = f.painter();
        p.setFont(f.small());
        const QFontMetrics m(f.small(), p.device());
        const QRect band(f.left(), f.pageTop(), f.width(), m.height());
        p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, batch.lab.name);
        p.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                   BatchSummary::tr("批次：%1").arg(batch.batchNumber));
        // The rule lies one and a half text heights below the page top: with a height of 40 it is
        // drawn at 60, which leaves 20 clear under the text band.
        p.drawLine(f.left(), f.pageTop() + m.height() * 3 / 2, f.left() + f.width(),
                   f.pageTop() + m.height() * 3 / 2);
        const QRect foot(f.left(), f.pageBottom() - m.height(), f.width(), m.height());
        p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter,
                   BatchSummary::tr("批次：%1").arg(batch.batchNumber));
        // While the page total is not above zero a question mark takes its place, so the foot of
        // page 3 reads "3 of ?" and not "3 of 0".
        p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
                   BatchSummary::tr("第 %1 页，共 %2 页")
                       .arg(f.page())
                       .arg(f.pages() > 0 ? QString::number(f.pages()) : u"?"_s));
    };
    const auto content = [&](PdfFlow& f) {
        QPainter& p = f.painter();
        p.setFont(f.title());
        const QFontMetrics title(f.title(), p.device());
        // drawText takes a baseline, while f.y() is used as the top of the line, so the ascent is
        // added; without it the title would reach above the current position.
        p.drawText(f.left(), f.y() + title.ascent(), BatchSummary::tr("批次校准汇总"));
        f.moveDown(title.height() * 3 / 2);
        p.setFont(f.body());
        const auto time = [](const QDateTime& t) {
            return t.isValid() ? t.toString(u"yyyy-MM-dd HH:mm"_s) : u"--"_s;
        };
        f.rows({0, 20},
               {{BatchSummary::tr("批次"), batch.batchNumber},
                {BatchSummary::tr("实验室"), batch.lab.name},
                {BatchSummary::tr("客户"), Dashed(batch.lab.customer)},
                {BatchSummary::tr("校准日期"),
                 u"%1 – %2"_s.arg(time(batch.started), time(batch.finished))},
                {BatchSummary::tr("签发日期"), issued.toString(Qt::ISODate)},
                {BatchSummary::tr("线路"), u"%1, %2 bit/s"_s.arg(batch.port).arg(batch.baud)},
                {BatchSummary::tr("参考仪器"),
                 u"%1, %2, %3"_s.arg(batch.reference.name, batch.reference.serial,
                                     batch.reference.certificate)},
                {BatchSummary::tr("判定规则"), batch.rule == DecisionRule::SimpleAcceptance
                                                   ? BatchSummary::tr("简单接受")
                                                   : BatchSummary::tr("保护带")},
                {BatchSummary::tr("传感器"), QString::number(batch.sensors.size())}});
        f.moveDown(f.lineHeight());
        // Eight offsets for eight cells: three that identify the sensor and five for the quantity.
        // Heading and data share these offsets but go through separate rows calls, because the
        // painter's font is switched from bold to body between them.
        const QList<int> columns{0, 14, 26, 31, 39, 46, 53, 61};
        p.setFont(f.bold());
        f.rows(columns,
               {{BatchSummary::tr("证书编号"), BatchSummary::tr("标签"), BatchSummary::tr("地址"),
                 BatchSummary::tr("量"), BatchSummary::tr("校准前"), BatchSummary::tr("校准后"),
                 BatchSummary::tr("U (k = 2)"), BatchSummary::tr("结论")}});
        p.setFont(f.body());
        QList<QStringList> rows;
        // An index rather than a range loop, because CertificateNumberOf needs the sensor's place
        // in the batch.
        for (int i = 0; i < batch.sensors.size(); ++i) {
            const BatchSensor& s = batch.sensors.at(i);
            const QStringList sensor{CertificateNumberOf(batch, i), Dashed(s.tag),
                                     QString::number(s.address)};
            bool any = false;
            for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
                const auto& b = s.quantity(q);
                if (!b)
                    continue;
                any = true;
                const CalibratedQuantity& c = b->calibrated;
                // A quantity can be measured without being judged; the sensor's state then fills
                // the last cell. A verdict of MovedAway is replaced just below by the word for a
                // fail, so this summary does not tell the two apart.
                QString verdict = c.verdict ? RecordTexts::verdict(*c.verdict) : StateWord(s);
                if (c.verdict && *c.verdict == Verdict::MovedAway)
                    verdict = BatchSummary::tr("不合格");
                rows.append(sensor +
                            QStringList{RecordTexts::quantity(q), CsvNumber(c.asFound),
                                        c.asLeft ? CsvNumber(*c.asLeft) : u"--"_s,
                                        Dashed(BatchSummaryUncertainty(b->asLeftUncertainty)),
                                        verdict});
            }
            // A sensor with neither quantity still gets its row: three identifying cells, four
            // dashes and the state, again eight, so that the state lands under the verdict
            // heading.
            if (!any)
                rows.append(sensor + QStringList{u"--"_s, u"--"_s, u"--"_s, u"--"_s, StateWord(s)});
        }
        f.rows(columns, rows);
    };
    return WritePagedPdf(path, BatchSummary::tr("批次校准汇总 %1").arg(batch.batchNumber), creator,
                         content, decorate);
}
