/*
 * Turns a calibration record's enum values and figures into translated text. The functions keep no
 * state: quantityStates and reason build their sentences from quantity and fate, so rewording
 * those changes the sentences too. A value that no switch case covers gives an empty string.
 */
#include "records/recordtexts.h"

using namespace Qt::StringLiterals;

namespace {

// QString::number ignores the locale, so 0.8 reads 0.80 everywhere.
QString Value(double v) {
    return QString::number(v, 'f', 2);
}

} // namespace

QString RecordTexts::quantity(Quantity quantity) {
    return quantity == Quantity::Temperature ? tr("温度") : tr("湿度");
}

QString RecordTexts::verdict(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return tr("合格");
    case Verdict::Fail:
        return tr("不合格");
    case Verdict::MovedAway:
        return tr("不合格：读数离参考值更远了");
    }
    return {};
}

QString RecordTexts::fate(WriteFate fate) {
    switch (fate) {
    case WriteFate::NotSent:
        return tr("未发出");
    case WriteFate::SentUnconfirmed:
        return tr("已发出，未确认");
    case WriteFate::ReadBackEqual:
        return tr("已写入并读回一致");
    case WriteFate::ReadBackDifferent:
        return tr("读回与写入的不同");
    case WriteFate::ReadBackFailed:
        return tr("已写入，读回失败");
    }
    return {};
}

QString RecordTexts::result(const CalibrationRecord& record) {
    switch (record.outcome) {
    case RunOutcome::Judged:
        return record.passed() ? tr("合格") : tr("不合格");
    case RunOutcome::Partial:
        return tr("部分完成");
    case RunOutcome::Cancelled:
        return tr("已取消");
    case RunOutcome::Failed:
        return tr("失败");
    }
    return {};
}

QStringList RecordTexts::quantityStates(const CalibrationRecord& record) {
    QStringList lines;
    for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& c = record.quantity(q);
        if (!c)
            continue;
        // One arg call fills all four places at once, so a percent sign inside an inserted text is
        // not taken for a place.
        QString line =
            tr("%1：修正值 %2 → %3，%4")
                .arg(quantity(q), Value(c->offsetBefore), Value(c->offsetMeant), fate(c->fate));
        // A write that was never sent cannot have changed the sensor, so its present value is left
        // out.
        if (c->fate != WriteFate::NotSent)
            line += c->offsetNow ? tr("；传感器中现为 %1").arg(Value(*c->offsetNow))
                                 : tr("；传感器中现在的修正值未知");
        lines << line;
    }
    return lines;
}

QString RecordTexts::reason(const CalibrationRecord& record) {
    switch (record.stop) {
    case RunStop::None:
        return {};
    case RunStop::Technician:
        return tr("校准被取消。");
    case RunStop::WatchLost:
        return tr("写入后无法继续观察这个传感器。");
    case RunStop::Write:
        break;
    }
    // Only a stop at a write gets here. Without a stopQuantity the text speaks of temperature, and
    // if the record lacks that quantity, fate and detail stay empty.
    const Quantity q = record.stopQuantity.value_or(Quantity::Temperature);
    const auto& c = record.quantity(q);
    return tr("%1修正值%2（%3）。")
        .arg(quantity(q), c ? fate(c->fate) : QString(), c ? c->writeDetail : QString());
}
