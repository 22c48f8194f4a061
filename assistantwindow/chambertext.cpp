/*
 * Turns refusal causes, sensor states and decision rules into translated sentences, without
 * keeping any state. refusal() passes a cause that lies with the reference instrument on to
 * reference(), and quantity names come from RecordTexts. The switches have no default branch, so a
 * compiler that warns about unhandled enumerators can point to a new one; until it gets a case,
 * its text is empty.
 */
#include "assistantwindow/chambertext.h"

#include "records/recordtexts.h"

QString ChamberText::refusal(const BatchRefusal& refusal, const QString& tag) {
    using Why = BatchRefusal::Why;
    // Prepared once for the cases that name a sensor; without a tag the address alone identifies
    // it.
    const QString sensor = tag.isEmpty() ? tr("地址 %1 的传感器").arg(refusal.address)
                                         : tr("传感器 %1（地址 %2）").arg(tag).arg(refusal.address);
    switch (refusal.why) {
    case Why::Busy:
        return tr("一次批量校准正在进行：请等它结束或先取消。");
    case Why::NoReference:
        return tr("请填写参考仪器在箱内的读数（温度、湿度或两者）。");
    case Why::Reference:
        // The detailed cause is optional, and without it a general sentence is given.
        return refusal.reference ? reference(*refusal.reference) : tr("参考仪器不能使用。");
    case Why::NoSensors:
        return tr("装载中没有正在应答的传感器：请先勾选传感器并开始全部观察。");
    case Why::NoReading:
        return tr("%1 还没有读数：请等它应答后再校准。").arg(sensor);
    case Why::NoSamples:
        return tr("%1 在稳定窗口内没有%2读数：请等窗口填满后再校准。")
            .arg(sensor, RecordTexts::quantity(refusal.quantity));
    // The first arg() fills %1 and %2 together and the next one fills %3, with two decimals: 12.5
    // appears as 12.50.
    case Why::OutOfRange:
        return tr("%1 的%2修正值将是 %3，超出 -10 到 10 的范围：请检查参考读数和传感器。")
            .arg(sensor, RecordTexts::quantity(refusal.quantity))
            .arg(refusal.offset, 0, 'f', 2);
    case Why::NotANumber:
        return tr("%1 的%2修正值无法计算：请检查参考读数。")
            .arg(sensor, RecordTexts::quantity(refusal.quantity));
    }
    return {};
}

QString ChamberText::reference(const ReferenceRefusal& refusal) {
    using Why = ReferenceRefusal::Why;
    switch (refusal.why) {
    case Why::NoName:
        return tr("参考仪器没有名称：证书上必须写明用的是哪台仪器。");
    case Why::NoCertificate:
        return tr("参考仪器没有校准证书编号：没有它，结果无法溯源。");
    case Why::NoDueDate:
        return tr("参考仪器没有有效的校准到期日。");
    case Why::PastDue:
        return tr("参考仪器的校准已于 %1 到期：请先送检参考仪器，或换一台在有效期内的。")
            .arg(refusal.due.toString(Qt::ISODate));
    case Why::NoUncertainty:
        return tr("参考仪器没有%1的扩展不确定度（须大于 0）。")
            .arg(RecordTexts::quantity(refusal.quantity));
    }
    return {};
}

QString ChamberText::sensorState(BatchSensorState state) {
    switch (state) {
    case BatchSensorState::Calibrated:
        return tr("已校准");
    case BatchSensorState::MustBeAlone:
        return tr("须单独接在线上校准");
    case BatchSensorState::NoReply:
        return tr("无应答");
    case BatchSensorState::NotCalibrated:
        return tr("未校准");
    }
    return {};
}

QString ChamberText::rule(DecisionRule rule) {
    // Any value but GuardBanded gets the simple text. With an error of 0.3, an uncertainty of 0.2
    // and a tolerance of 0.4, the simple rule as worded here accepts, while the guarded one does
    // not, as 0.5 exceeds 0.4.
    return rule == DecisionRule::GuardBanded ? tr("保护带判定（误差加不确定度不超过容差）")
                                             : tr("简单接受（误差不超过容差）");
}
