/*
 * Prints one sensor of a batch as a paged PDF certificate. WriteCertificate checks the index,
 * settles the number and hands WritePagedPdf two callbacks: Content fills the body from top to
 * bottom, and Decorate draws a page's header and footer. Both work through a PdfFlow, whose
 * painter font and vertical position carry over from step to step, so the order of calls in
 * Content is the order on paper. Readings, uncertainties and verdicts are taken from the record as
 * they stand; only the error column and the overall conclusion are worked out here.
 */
#include "records/certificate.h"

#include "records/certificatenumber.h"
#include "records/csvtext.h"
#include "records/pdfpages.h"
#include "records/recordtexts.h"
#include "records/settlingchart.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QRegularExpression>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The certificate's texts, translated under one context.
class Certificate {
    // Supplies a static tr() without QObject, which lets the free functions below translate.
    Q_DECLARE_TR_FUNCTIONS(Certificate)
};

QString Value(double v) {
    return CsvNumber(v);
}

// Four decimals, because a small component such as 0.0029 would print as 0.00 through Value.
QString Part(double v) {
    return QString::number(v, 'f', 4);
}

QString Expanded(const std::optional<UncertaintyBudget>& b) {
    return b ? QString::number(b->expanded, 'f', 3) : u"--"_s;
}

QString Day(const QDate& day) {
    return day.isValid() ? day.toString(Qt::ISODate) : u"--"_s;
}

QString Time(const QDateTime& time) {
    return time.isValid() ? time.toString(u"yyyy-MM-dd HH:mm"_s) : u"--"_s;
}

QString QuantityWithUnit(Quantity q) {
    return q == Quantity::Temperature ? Certificate::tr("温度 (°C)")
                                      : Certificate::tr("湿度 (%RH)");
}

QString ShortVerdict(const std::optional<Verdict>& v) {
    if (!v)
        return u"--"_s;
    return *v == Verdict::Pass ? Certificate::tr("合格") : Certificate::tr("不合格");
}

// Empty for a calibrated sensor, which Content takes as "no notice to print". The other states
// give their reason, with the recorded detail in brackets when there is one.
QString StateText(const BatchSensor& s) {
    QString text;
    switch (s.state) {
    case BatchSensorState::Calibrated:
        return {};
    case BatchSensorState::MustBeAlone:
        text = Certificate::tr("未校准：传感器不接受在其自身地址上的写入，须单独接在线路上校准");
        break;
    case BatchSensorState::NoReply:
        text = Certificate::tr("未校准：传感器在校准前停止应答");
        break;
    case BatchSensorState::NotCalibrated:
        text = Certificate::tr("未校准：本批次在轮到该传感器之前结束");
        break;
    }
    if (!s.stateDetail.isEmpty())
        text += u" (%1)"_s.arg(s.stateDetail);
    return text;
}

// The conclusion for the whole sensor. Temperature is looked at before humidity, and the first one
// without a pass settles the text. A quantity that was not measured is passed over, so a
// temperature-only sensor can still pass.
QString Overall(const BatchSensor& s) {
    if (s.state != BatchSensorState::Calibrated)
        return StateText(s);
    bool judged = false;
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& b = s.quantity(q);
        if (!b)
            continue;
        if (!b->calibrated.verdict)
            return Certificate::tr("未判定");
        if (*b->calibrated.verdict != Verdict::Pass)
            return Certificate::tr("不合格");
        judged = true;
    }
    // With neither quantity present nothing was judged, and that must not read as a pass.
    return judged ? Certificate::tr("合格") : Certificate::tr("未判定");
}

// Only words the rule; the verdict itself is already in the record. With an error of 0.25, U of
// 0.10 and a tolerance of 0.30, simple acceptance passes (0.25 <= 0.30) and the guard band fails
// (0.35 > 0.30).
QString RuleText(DecisionRule rule) {
    return rule == DecisionRule::SimpleAcceptance
               ? Certificate::tr("判定规则：简单接受。校准后的误差（校准后读数 − 参考值）的绝对值"
                                 "不大于容差即为合格；测量不确定度已给出，但不计入判定。")
               : Certificate::tr("判定规则：保护带。校准后的误差的绝对值加上其扩展不确定度 U "
                                 "（k = 2）不大于容差才为合格。");
}

void Decorate(PdfFlow& f, const BatchRecord& batch, const QString& number) {
    QPainter& p = f.painter();
    p.setFont(f.small());
    const QFontMetrics m(f.small(), p.device());
    const int top = f.pageTop();
    const QRect band(f.left(), top, f.width(), m.height());
    p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
               batch.lab.name.isEmpty() ? Certificate::tr("校准证书") : batch.lab.name);
    p.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
               Certificate::tr("证书编号：%1").arg(number));
    // The rule sits one and a half text heights below the page top: 30 units down for a text
    // height of 20.
    p.drawLine(f.left(), top + m.height() * 3 / 2, f.left() + f.width(), top + m.height() * 3 / 2);

    const int bottom = f.pageBottom();
    const QRect foot(f.left(), bottom - m.height(), f.width(), m.height());
    p.drawLine(f.left(), foot.top() - m.height() / 2, f.left() + f.width(),
               foot.top() - m.height() / 2);
    p.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, Certificate::tr("证书编号：%1").arg(number));
    // The total prints as "?" as long as pages() is not above zero.
    p.drawText(foot, Qt::AlignRight | Qt::AlignVCenter,
               Certificate::tr("第 %1 页，共 %2 页")
                   .arg(f.page())
                   .arg(f.pages() > 0 ? QString::number(f.pages()) : u"?"_s));
}

void Content(PdfFlow& f, const BatchRecord& batch, int index, const QDate& issued,
             const QString& number) {
    const BatchSensor& s = batch.sensors.at(index);
    QPainter& p = f.painter();
    const int line = f.lineHeight();
    const QList<int> pair{0, 23};

    p.setFont(f.title());
    const QFontMetrics titleMetrics(f.title(), p.device());
    // drawText at a point places the baseline there, so the ascent is added to keep the top of the
    // letters at y().
    p.drawText(f.left(), f.y() + titleMetrics.ascent(), Certificate::tr("校准证书"));
    f.moveDown(titleMetrics.height() * 5 / 4);
    p.setFont(f.heading());
    p.drawText(f.left(), f.y() + QFontMetrics(f.heading(), p.device()).ascent(),
               Certificate::tr("证书编号：%1").arg(number));
    f.moveDown(line * 3 / 2);
    p.setFont(f.body());

    f.heading(Certificate::tr("1  校准实验室与客户"), line * 2);
    QList<QStringList> lab{{Certificate::tr("实验室"), batch.lab.name},
                           {Certificate::tr("实验室地址"), batch.lab.address}};
    // The customer row is left out when empty, while the two laboratory rows always print.
    if (!batch.lab.customer.isEmpty())
        lab.append({Certificate::tr("客户"), batch.lab.customer});
    f.rows(pair, lab);

    f.heading(Certificate::tr("2  校准对象"), line * 4);
    f.rows(pair, {{Certificate::tr("名称"), Certificate::tr("温湿度传感器")},
                  {Certificate::tr("标签"), s.tag.isEmpty() ? u"--"_s : s.tag},
                  {Certificate::tr("型号"), s.model},
                  {Certificate::tr("Modbus 地址"), QString::number(s.address)},
                  {Certificate::tr("线路"), u"%1, %2 bit/s"_s.arg(batch.port).arg(batch.baud)}});

    f.heading(Certificate::tr("3  校准方法"), line * 3);
    // Fixed text that reads nothing from the batch: a change to the stability criterion, the
    // rounding or the way offsets are written must be repeated here by hand. By its formula an old
    // offset of 0.10, a reference of 24.00 and a reading of 24.31 give -0.21.
    f.paragraph(
        Certificate::tr(
            "比较法：传感器与参考仪器一同置于温湿度箱中，在同一段时间内比对。所有传感器在同一稳定"
            "窗口内的平均值为校准前读数。修正值 = 原修正值 +（参考值 − 校准前读数），保留两位小数，"
            "以功能码 06 写入传感器自身的地址，并读回确认。写入后重新稳定，再取稳定窗口内的平均值"
            "为校准后读数。稳定判据：整个窗口内读数的极差不超过容差，且最小二乘趋势（斜率乘以窗口"
            "长度）不超过容差的一半，期间传感器没有长时间失去应答。"),
        f.body());

    f.heading(Certificate::tr("4  日期与环境条件"), line * 3);
    const auto room = [](const std::optional<double>& v, const QString& unit) {
        return v ? u"%1 %2"_s.arg(Value(*v), unit) : u"--"_s;
    };
    // In the source row "entered" is a stored key, not a translated word. It and an empty source
    // both mean typed in by hand; any other text is printed as the sensor the room values were
    // read from.
    f.rows(pair, {{Certificate::tr("校准日期"),
                   u"%1 – %2"_s.arg(Time(batch.started), Time(batch.finished))},
                  {Certificate::tr("签发日期"), Day(issued)},
                  {Certificate::tr("室内温度"), room(batch.room.temperature, u"°C"_s)},
                  {Certificate::tr("室内湿度"), room(batch.room.humidity, u"%RH"_s)},
                  {Certificate::tr("环境数据来源"),
                   batch.room.source == u"entered"_s || batch.room.source.isEmpty()
                       ? Certificate::tr("手动输入")
                       : Certificate::tr("传感器 %1 的读数").arg(batch.room.source)},
                  {Certificate::tr("温湿度箱均匀性"),
                   u"± %1 °C, ± %2 %RH"_s.arg(Value(batch.chamberUniformityTemperature),
                                              Value(batch.chamberUniformityHumidity))}});

    f.heading(Certificate::tr("5  参考仪器与溯源"), line * 4);
    f.rows(pair, {{Certificate::tr("名称"), batch.reference.name},
                  {Certificate::tr("序列号"), batch.reference.serial},
                  {Certificate::tr("校准证书编号"), batch.reference.certificate},
                  {Certificate::tr("校准有效期至"), Day(batch.reference.due)},
                  {Certificate::tr("扩展不确定度 (k = 2)"),
                   u"± %1 °C, ± %2 %RH"_s.arg(Value(batch.reference.temperatureUncertainty),
                                              Value(batch.reference.humidityUncertainty))}});
    f.paragraph(Certificate::tr("本次校准的结果通过上述参考仪器及其校准证书溯源至国家或国际"
                                "计量标准；校准时参考仪器在其有效期内。"),
                f.body());

    // The three tables are filled before anything is drawn, because the results heading reserves
    // height by row count: two quantities give four rows, so eight lines.
    QList<QStringList> results;
    QList<QStringList> budgets;
    QList<QStringList> offsets;
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& b = s.quantity(q);
        // A quantity without a result adds no row to any of the three tables.
        if (!b)
            continue;
        // The error is taken from the unrounded values, so it can differ in the last digit from
        // the printed ones: 24.014 against 23.996 prints as 24.01, 24.00 and +0.02. The as-found
        // row leaves the verdict cell empty, since the verdict belongs to the as-left reading.
        const CalibratedQuantity& c = b->calibrated;
        // One row per stage, as the budget below: the quantity named once.
        results.append({QuantityWithUnit(q), Certificate::tr("校准前"), Value(c.asFound),
                        Value(c.reference), SignedNumber(c.asFound - c.reference),
                        Expanded(b->asFoundUncertainty), Value(c.tolerance), QString()});
        // A run that ended before the second reading still gets this row, with "--" for reading
        // and error.
        results.append(
            {QString(), Certificate::tr("校准后"), c.asLeft ? Value(*c.asLeft) : u"--"_s,
             Value(c.reference), c.asLeft ? SignedNumber(*c.asLeft - c.reference) : u"--"_s,
             Expanded(b->asLeftUncertainty), Value(c.tolerance), ShortVerdict(c.verdict)});
        // A stage without a budget is skipped. The quantity is named by comparing the translated
        // phase, so the text compared here and the one passed for the as-found call must stay
        // identical, or the name disappears from the table.
        const auto budgetRow = [&](const QString& phase,
                                   const std::optional<UncertaintyBudget>& u) {
            if (u)
                budgets.append(
                    {phase == Certificate::tr("校准前") ? QuantityWithUnit(q) : QString(), phase,
                     Part(u->reference), Part(u->resolution), Part(u->stability),
                     Part(u->uniformity), QString::number(u->expanded, 'f', 3)});
        };
        budgetRow(Certificate::tr("校准前"), b->asFoundUncertainty);
        budgetRow(Certificate::tr("校准后"), b->asLeftUncertainty);
        // Meant and read back stand side by side; "--" means that no value read back was recorded.
        offsets.append({QuantityWithUnit(q), Value(c.offsetBefore), Value(c.offsetMeant),
                        c.offsetNow ? Value(*c.offsetNow) : u"--"_s, RecordTexts::fate(c.fate)});
    }
    // The table and its note stay together on one page.
    f.heading(Certificate::tr("6  校准结果"), line * (static_cast<int>(results.size()) + 4));
    const QString state = StateText(s);
    if (!state.isEmpty())
        f.paragraph(state, f.bold());
    // One position per cell: a new column needs an entry here, in the header row and in both
    // result rows above.
    const QList<int> resultColumns{0, 15, 24, 33, 42, 50, 57, 63};
    // rows() takes no font, unlike paragraph(), so the painter is switched to bold for the header
    // and back to body for the values.
    p.setFont(f.bold());
    f.rows(resultColumns,
           {{Certificate::tr("量"), Certificate::tr("阶段"), Certificate::tr("读数"),
             Certificate::tr("参考值"), Certificate::tr("误差"), Certificate::tr("U (k = 2)"),
             Certificate::tr("容差 ±"), Certificate::tr("结论")}});
    p.setFont(f.body());
    f.rows(resultColumns, results);
    f.moveDown(line / 3);
    // Describes a sum done before the record reached this code, so the two must agree. Components
    // of 0.1, 0.0029, 0.02 and 0.05 combine to 0.1136, and doubled print as 0.227.
    f.paragraph(Certificate::tr("误差 = 读数 − 参考值。U：扩展不确定度，包含因子 k = 2（约 95 % "
                                "置信概率），由下表各分量（标准不确定度）按方和根合成后乘以 2。"),
                f.small());

    f.heading(Certificate::tr("不确定度分量"), line * 3);
    // Seven positions for the seven cells of budgetRow.
    const QList<int> budgetColumns{0, 15, 24, 34, 43, 52, 61};
    p.setFont(f.bold());
    f.rows(budgetColumns,
           {{Certificate::tr("量"), Certificate::tr("阶段"), Certificate::tr("参考仪器"),
             Certificate::tr("分辨力"), Certificate::tr("稳定性"), Certificate::tr("均匀性"),
             Certificate::tr("U (k = 2)")}});
    p.setFont(f.body());
    f.rows(budgetColumns, budgets);
    f.moveDown(line / 3);
    f.paragraph(Certificate::tr("参考仪器：其扩展不确定度的一半；分辨力：0.01 的矩形分布；稳定性："
                                "稳定窗口内读数极差的矩形分布；均匀性：温湿度箱均匀性的矩形分布。"),
                f.small());

    f.heading(Certificate::tr("写入的修正值"), line * 3);
    const QList<int> offsetColumns{0, 15, 25, 35, 45};
    p.setFont(f.bold());
    f.rows(offsetColumns,
           {{Certificate::tr("量"), Certificate::tr("原修正值"), Certificate::tr("拟写入"),
             Certificate::tr("读回"), Certificate::tr("写入结果")}});
    p.setFont(f.body());
    f.rows(offsetColumns, offsets);

    f.heading(Certificate::tr("判定"), line * 3);
    f.paragraph(RuleText(batch.rule), f.body());
    f.paragraph(Certificate::tr("结论：%1").arg(Overall(s)), f.heading());

    // Reserves two inches, the height of one chart, so that the heading is not left alone at the
    // foot of a page.
    f.heading(Certificate::tr("7  稳定过程"), f.dpi() * 2);
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& b = s.quantity(q);
        const QList<QPointF>& trace =
            q == Quantity::Temperature ? s.temperatureTrace : s.humidityTrace;
        // Skipped only when result and trace are both missing. A sensor that stopped answering
        // still shows the readings it gave, and a result without a trace still gets a chart, which
        // is handed the "no readings" text.
        if (!b && trace.isEmpty())
            continue;
        SettlingChart chart;
        chart.title = QuantityWithUnit(q);
        chart.trace = trace;
        // Without a result there is no reference value, and the chart's reference stays as
        // constructed.
        if (b)
            chart.reference = b->calibrated.reference;
        // The windows belong to the sensor, so both charts get the same two.
        chart.asFoundWindow = s.asFoundWindow;
        chart.asLeftWindow = s.asLeftWindow;
        chart.asFoundLabel = Certificate::tr("校准前窗口");
        chart.asLeftLabel = Certificate::tr("校准后窗口");
        chart.referenceLabel = Certificate::tr("参考值");
        chart.minutesLabel = Certificate::tr("分钟（自本批次开始）");
        chart.noTraceText = Certificate::tr("无记录的读数");
        const int height = f.dpi() * 2;
        // Must come before f.y() is read below, so that the rectangle uses the position after any
        // page break.
        f.need(height);
        p.setFont(f.small());
        DrawSettlingChart(p, QRect(f.left(), f.y(), f.width(), height), chart);
        p.setFont(f.body());
        f.moveDown(height + line / 2);
    }

    f.heading(Certificate::tr("8  签署"), line * 6);
    const QList<int> sign{0, 10, 33};
    f.moveDown(line / 2);
    f.rows(sign, {{Certificate::tr("校准人"), batch.lab.calibratedBy,
                   Certificate::tr("签名：__________________  日期：__________")}});
    f.moveDown(line);
    f.rows(sign, {{Certificate::tr("批准人"), batch.lab.approvedBy,
                   Certificate::tr("签名：__________________  日期：__________")}});
    f.moveDown(line);
    f.paragraph(Certificate::tr("本证书的结果仅对所校准的物品有效。未经实验室书面批准，不得部分"
                                "复制本证书。"),
                f.small());
}

} // namespace

QString WriteCertificate(const QString& path, const BatchRecord& batch, int index,
                         const QDate& issued, const QString& creator) {
    // Has to precede CertificateNumberOf, which indexes the list unchecked. The message counts
    // from 1, so index 7 is reported as sensor 8.
    if (index < 0 || index >= batch.sensors.size())
        return u"no sensor %1 in the batch"_s.arg(index + 1);
    const QString number = CertificateNumberOf(batch, index);
    // The callbacks capture locals and parameters by reference, so they are valid only until this
    // function returns.
    return WritePagedPdf(
        path, Certificate::tr("校准证书 %1").arg(number), creator,
        [&](PdfFlow& f) { Content(f, batch, index, issued, number); },
        [&](PdfFlow& f) { Decorate(f, batch, number); });
}

// The index must lie inside batch.sensors; unlike WriteCertificate, this function does not test
// it.
QString CertificateFileName(const BatchRecord& batch, int index) {
    QString tag = batch.sensors.at(index).tag;
    // Unicode properties make \w match Chinese letters too, so such tags survive. A whole run of
    // other characters becomes one underscore: "T/ 07" gives "T_07".
    static const QRegularExpression unsafe(u"[^\\w.-]+"_s,
                                           QRegularExpression::UseUnicodePropertiesOption);
    tag.replace(unsafe, u"_"_s);
    const QString number = CertificateNumberOf(batch, index);
    return tag.isEmpty() ? number + u".pdf"_s : u"%1 %2.pdf"_s.arg(number, tag);
}
