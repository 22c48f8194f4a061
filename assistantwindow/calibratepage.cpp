#include "assistantwindow/calibratepage.h"

#include "assistantwindow/countdowntext.h"
#include "assistantwindow/fieldcaption.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/quantitytable.h"
#include "assistantwindow/readingtext.h"
#include "assistantwindow/watchsession.h"
#include "codec/numbers.h"
#include "records/recordtexts.h"
#include "sensorlink/linkrequest.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTime>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QString Hundredths(int v) {
    return ReadingText(v / 100.0);
}

// A quantity's row: reference, as found, as left, the offset before → meant (and what the
// sensor holds when that is another value), and the verdict or what became of the write.
void ShowQuantity(QTableWidget* table, int row, const std::optional<CalibratedQuantity>& q,
                  bool ended) {
    QString offset;
    QString result = u"…"_s;
    if (q) {
        offset = ReadingText(q->offsetBefore) + u" → "_s + ReadingText(q->offsetMeant);
        if (q->offsetNow && ReadingText(*q->offsetNow) != ReadingText(q->offsetMeant))
            offset += CalibratePage::tr("（现为 %1）").arg(ReadingText(*q->offsetNow));
        if (q->verdict)
            result = RecordTexts::verdict(*q->verdict);
        else if (ended)
            result = RecordTexts::fate(q->fate);
    }
    const QStringList cells =
        !q ? QStringList{u"--"_s, u"--"_s, u"--"_s, u"--"_s, u"--"_s}
           : QStringList{ReadingText(q->reference), ReadingText(q->asFound),
                         q->asLeft ? ReadingText(*q->asLeft) : (ended ? u"--"_s : u"…"_s), offset,
                         result};
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
}

QDoubleSpinBox* ToleranceField(double value, double maximum, const QString& unit) {
    auto* field = new QDoubleSpinBox;
    field->setRange(0.01, maximum);
    field->setDecimals(2);
    field->setSingleStep(0.05);
    field->setValue(value);
    field->setSuffix(u' ' + unit);
    return field;
}

} // namespace

CalibratePage::CalibratePage(WatchSession* watch, CalibrationRun* run, Messenger* messenger,
                             QWidget* parent)
    : QWidget(parent), m_watch(watch), m_run(run), m_messenger(messenger),
      m_temperatureReference(new QLineEdit), m_humidityReference(new QLineEdit),
      m_temperatureTolerance(ToleranceField(0.1, 5.0, u"°C"_s)),
      m_humidityTolerance(ToleranceField(0.5, 20.0, u"%RH"_s)),
      m_whenStable(new QPushButton(tr("稳定后校准"))), m_now(new QPushButton(tr("立即校准"))),
      m_cancel(new QPushButton(tr("取消"))), m_steps(new QPlainTextEdit),
      m_results(new QTableWidget(2, 5)), m_verdict(new QLabel), m_secondTemperature(new QLineEdit),
      m_secondHumidity(new QLineEdit), m_checkSecond(new QPushButton(tr("检查第二点"))),
      m_secondResult(new QLabel) {
    m_temperatureReference->setPlaceholderText(tr("不校准温度时留空"));
    m_humidityReference->setPlaceholderText(tr("不校准湿度时留空"));
    m_secondTemperature->setPlaceholderText(tr("可选"));
    m_secondHumidity->setPlaceholderText(tr("可选"));
    m_cancel->setEnabled(false);
    m_steps->setReadOnly(true);
    m_steps->setMaximumBlockCount(500);
    SetUpQuantityTable(m_results,
                       {tr("参考值"), tr("校准前"), tr("校准后"), tr("修正值"), tr("结果")},
                       {tr("温度"), tr("湿度")});
    QFont big = m_verdict->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    m_verdict->setFont(big);
    m_verdict->setWordWrap(true);
    m_secondResult->setWordWrap(true);

    // Each field is named for a screen reader by the caption beside it; the two tolerances
    // share a caption, so each carries its own name as well.
    m_temperatureTolerance->setAccessibleName(tr("温度容差"));
    m_humidityTolerance->setAccessibleName(tr("湿度容差"));
    m_secondTemperature->setAccessibleName(tr("第二点温度参考值 (°C)"));
    m_secondHumidity->setAccessibleName(tr("第二点湿度参考值 (%RH)"));
    m_steps->setAccessibleName(tr("校准步骤"));
    m_results->setAccessibleName(tr("校准结果"));

    auto* references = new QGroupBox(tr("参考仪器的读数"));
    auto* form = new QGridLayout(references);
    form->addWidget(FieldCaption(tr("温度参考值 (°C)"), m_temperatureReference), 0, 0);
    form->addWidget(m_temperatureReference, 0, 1);
    form->addWidget(FieldCaption(tr("容差 ±"), m_temperatureTolerance), 0, 2);
    form->addWidget(m_temperatureTolerance, 0, 3);
    form->addWidget(FieldCaption(tr("湿度参考值 (%RH)"), m_humidityReference), 1, 0);
    form->addWidget(m_humidityReference, 1, 1);
    form->addWidget(FieldCaption(tr("容差 ±"), m_humidityTolerance), 1, 2);
    form->addWidget(m_humidityTolerance, 1, 3);
    form->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_whenStable);
    buttons->addWidget(m_now);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);

    auto* second = new QGroupBox(tr("第二参考点（可选）：在另一温湿度下读数稳定后检查斜率误差"));
    auto* secondLayout = new QGridLayout(second);
    secondLayout->addWidget(FieldCaption(tr("温度参考值 (°C)"), m_secondTemperature), 0, 0);
    secondLayout->addWidget(m_secondTemperature, 0, 1);
    secondLayout->addWidget(FieldCaption(tr("湿度参考值 (%RH)"), m_secondHumidity), 0, 2);
    secondLayout->addWidget(m_secondHumidity, 0, 3);
    secondLayout->addWidget(m_checkSecond, 0, 4);
    secondLayout->addWidget(m_secondResult, 1, 0, 1, 5);

    auto* layout = new QVBoxLayout(this);
    auto* intro =
        new QLabel(tr("写入发往地址 250，线上每个传感器都会收到：校准时线上只能接这一个传感器。"
                      "写入前先用地址查询确认只有它应答，写入后读回修正值，再等读数稳定后判定。"));
    intro->setWordWrap(true);
    layout->addWidget(intro);
    layout->addWidget(references);
    layout->addLayout(buttons);
    layout->addWidget(m_results);
    layout->addWidget(m_verdict);
    layout->addWidget(m_steps, 1);
    layout->addWidget(second);

    ShowQuantity(m_results, 0, std::nullopt, false);
    ShowQuantity(m_results, 1, std::nullopt, false);
    connect(m_whenStable, &QPushButton::clicked, this, &CalibratePage::calibrateWhenStable);
    connect(m_now, &QPushButton::clicked, this, &CalibratePage::calibrateNow);
    connect(m_cancel, &QPushButton::clicked, this, &CalibratePage::cancel);
    connect(m_checkSecond, &QPushButton::clicked, this, &CalibratePage::checkSecondPoint);
    connect(m_run, &CalibrationRun::armed, this, [this] { tell(tr("等待读数稳定后自动校准……")); });
    connect(m_run, &CalibrationRun::disarmed, this, &CalibratePage::onDisarmed);
    connect(m_run, &CalibrationRun::refused, this, &CalibratePage::refuse);
    connect(m_run, &CalibrationRun::began, this, [this] {
        const CalibrationRecord record = m_run->record();
        ShowQuantity(m_results, 0, record.temperature, false);
        ShowQuantity(m_results, 1, record.humidity, false);
        tell(tr("校准开始：校准前读数取稳定窗口内的平均值。"));
    });
    connect(m_run, &CalibrationRun::writing, this, &CalibratePage::onWriting);
    connect(m_run, &CalibrationRun::writeSent, this, [this](Quantity quantity) {
        tell(tr("%1修正值已发往地址 250。").arg(RecordTexts::quantity(quantity)));
    });
    connect(m_run, &CalibrationRun::waitingForWrite, this, &CalibratePage::onWaitingForWrite);
    connect(m_run, &CalibrationRun::written, this, &CalibratePage::onWritten);
    connect(m_run, &CalibrationRun::settling, this,
            [this] { tell(tr("修正值已写入并读回一致。正在等待读数重新稳定……")); });
    connect(m_run, &CalibrationRun::ended, this, &CalibratePage::onEnded);
}

std::optional<CalibrationRequest> CalibratePage::requestFromFields() {
    CalibrationRequest request;
    request.temperatureTolerance = m_temperatureTolerance->value();
    request.humidityTolerance = m_humidityTolerance->value();
    const struct {
        QLineEdit* field;
        std::optional<double>* value;
        QString name;
    } fields[] = {{m_temperatureReference, &request.temperatureReference, tr("温度参考值")},
                  {m_humidityReference, &request.humidityReference, tr("湿度参考值")}};
    for (const auto& f : fields) {
        const QString text = f.field->text().trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> number = TextToNumber(text);
        if (!number) {
            m_messenger->warn(this, tr("%1“%2”不是数字。").arg(f.name, text));
            f.field->setFocus();
            return std::nullopt;
        }
        *f.value = *number;
    }
    if (!request.temperatureReference && !request.humidityReference) {
        m_messenger->warn(this, tr("请填写温度或湿度的参考值（或两者都填）。"));
        return std::nullopt;
    }
    if (!m_watch->running()) {
        m_messenger->warn(this,
                          tr("请先在“观察”中开始观察这个传感器：校准用的是稳定窗口内的平均值。"));
        return std::nullopt;
    }
    return request;
}

void CalibratePage::calibrateWhenStable() {
    const std::optional<CalibrationRequest> request = requestFromFields();
    if (!request)
        return;
    m_verdict->clear();
    m_secondResult->clear();
    if (const std::optional<RunRefusal> refusal = m_run->arm(*request))
        refuse(*refusal);
    showBusy();
}

void CalibratePage::calibrateNow() {
    const std::optional<CalibrationRequest> request = requestFromFields();
    if (!request)
        return;
    qint64 left = 0;
    if (!m_run->stableFor(*request, &left) &&
        !m_messenger->ask(
            this, tr("读数尚未稳定（还需 %1）。现在校准用的是不稳定的平均值，结果可能不准。\n"
                     "仍要现在校准吗？")
                      .arg(CountdownText(left))))
        return;
    begin(*request);
}

void CalibratePage::cancel() {
    m_run->cancel();
    showBusy();
}

void CalibratePage::begin(const CalibrationRequest& request) {
    m_verdict->clear();
    m_secondResult->clear();
    if (const std::optional<RunRefusal> refusal = m_run->begin(request))
        refuse(*refusal);
    showBusy();
}

void CalibratePage::refuse(const RunRefusal& refusal) {
    using Why = RunRefusal::Why;
    const QString name = RecordTexts::quantity(refusal.quantity);
    QString text;
    switch (refusal.why) {
    case Why::Busy:
        text = tr("校准正在进行。");
        break;
    case Why::NoReference:
        text = tr("请至少填写一个参考值（温度或湿度）。");
        break;
    case Why::SeveralSensors:
        text = tr("查找在此串口上发现了不止一个传感器。写入发往地址 250，线上每个传感器都会收到，"
                  "所以拒绝写入：请只接这一个传感器后重新查找。");
        break;
    case Why::NoReading:
        text = tr("还没有读数：请先在“观察”中读到这个传感器。");
        break;
    case Why::NoSamples:
        text = tr("%1：稳定窗口内没有读数。").arg(name);
        break;
    case Why::OutOfRange:
        text = tr("%1：新的修正值 %2 超出 -10 到 10 "
                  "的范围，传感器不接受。请检查参考值和传感器。")
                   .arg(name, ReadingText(refusal.offset));
        break;
    case Why::NotANumber:
        text = tr("%1：无法算出修正值。").arg(name);
        break;
    }
    showBusy();
    tell(text);
    if (!m_closing)
        m_messenger->warn(this, text);
}

void CalibratePage::onDisarmed(Disarm why) {
    showBusy();
    tell(why == Disarm::OtherSensor
             ? tr("传感器换了（串口、波特率或地址）：待稳定后的校准已取消，没有写入。")
             : tr("已取消。"));
}

void CalibratePage::onWriting(Quantity quantity, int hundredths) {
    tell(tr("正在写入%1修正值 %2 ……").arg(RecordTexts::quantity(quantity), Hundredths(hundredths)));
}

void CalibratePage::onWaitingForWrite(Quantity quantity) {
    showBusy();
    tell(tr("%1修正值已发出，无法收回：等写入的结果和读回之后再结束。")
             .arg(RecordTexts::quantity(quantity)));
}

void CalibratePage::onWritten(const OffsetWriteResult& result) {
    using Held = OffsetWriteResult::Held;
    const QString name = RecordTexts::quantity(result.quantity);
    const QString exchange =
        result.outcome ? OutcomeText(*result.outcome, result.exceptionCode) : QString();
    const QString now = result.offsetNow() ? Hundredths(*result.offsetNow()) : tr("未知");
    QString text;
    switch (result.fate) {
    case WriteFate::ReadBackEqual:
        text = tr("%1修正值 %2 已写入并读回一致。").arg(name, Hundredths(result.meant));
        break;
    case WriteFate::ReadBackDifferent:
        text = tr("%1修正值读回与写入的不同：写入 %2，读回 %3。")
                   .arg(name, Hundredths(result.meant), now);
        break;
    case WriteFate::ReadBackFailed:
        text = tr("%1修正值已写入，但读回没有得到干净的应答（%2）：传感器中现在的修正值未知。")
                   .arg(name, exchange);
        break;
    case WriteFate::SentUnconfirmed:
        text = tr("%1修正值已发出，但写入的应答不正确（%2）：可能已写入，也可能没有。"
                  "读回的修正值：%3。不会自动重写。")
                   .arg(name, exchange, now);
        break;
    case WriteFate::NotSent:
        switch (result.held) {
        case Held::QueryNotClean:
            text = tr("拒绝写入%1修正值：写入前的地址查询没有得到这个传感器（地址 %2）干净的应答"
                      "（%3）。写入发往地址 250，线上每个传感器都会收到：请只接这一个传感器。")
                       .arg(name)
                       .arg(m_run->record().address)
                       .arg(exchange);
            break;
        case Held::OtherSensor:
            text = tr("拒绝写入%1修正值：写入前的地址查询由地址 %2 的传感器应答，不是地址 %3。"
                      "写入发往地址 250，线上每个传感器都会收到：请只接这一个传感器。")
                       .arg(name)
                       .arg(int{result.answeredBy.value_or(0)})
                       .arg(m_run->record().address);
            break;
        case Held::Cancelled:
            text = tr("%1修正值没有发出：已取消。").arg(name);
            break;
        case Held::PortClosed:
        case Held::PortBusy:
            text = tr("%1修正值没有发出：%2。").arg(name, m_watch->linkProblemText());
            break;
        case Held::BadValue:
        case Held::None:
            text = tr("%1修正值 %2 无法写入寄存器。").arg(name, Hundredths(result.meant));
            break;
        }
        break;
    }
    m_stopText = text;
    tell(text);
}

void CalibratePage::onEnded(const CalibrationRecord& record) {
    showBusy();
    // The second point compares with a judged first one only.
    ShowQuantity(m_results, 0, record.temperature, true);
    ShowQuantity(m_results, 1, record.humidity, true);
    if (record.outcome == RunOutcome::Judged) {
        m_last = record;
        showJudged(record);
    } else {
        showUnfinished(record);
    }
    m_stopText.clear();
    emit calibrated(record);
}

void CalibratePage::showJudged(const CalibrationRecord& record) {
    QStringList lines;
    for (const Quantity quantity : {Quantity::Temperature, Quantity::Humidity}) {
        const auto& q = record.quantity(quantity);
        if (!q || !q->verdict || !q->asLeft)
            continue;
        const QString name = RecordTexts::quantity(quantity);
        if (*q->verdict == Verdict::MovedAway)
            lines << tr("%1：写入后读数离参考值更远了（%2 → %3，参考值 %4）。这个传感器上修正值的"
                        "作用方向与预期相反，或参考值变了：请勿使用，检查后再校准。")
                         .arg(name, ReadingText(q->asFound), ReadingText(*q->asLeft),
                              ReadingText(q->reference));
        else if (*q->verdict == Verdict::Fail)
            lines << tr("%1：校准后与参考值相差 %2，超出容差 ±%3。")
                         .arg(name, ReadingText(*q->asLeft - q->reference),
                              ReadingText(q->tolerance));
    }
    m_verdict->setText(record.passed() ? tr("合格：校准后读数在容差之内。")
                                       : tr("不合格。") + u'\n' + lines.join(u'\n'));
    tell(m_verdict->text());
}

void CalibratePage::showUnfinished(const CalibrationRecord& record) {
    // Every quantity's state, not only the last: a verified temperature stays in the sensor
    // when the humidity then fails.
    QStringList lines{tr("校准未完成（%1）。").arg(RecordTexts::result(record))};
    if (!m_stopText.isEmpty() && record.stop == RunStop::Write)
        lines << m_stopText;
    else
        lines << RecordTexts::reason(record);
    lines << RecordTexts::quantityStates(record);
    const QString text = lines.join(u'\n');
    m_verdict->setText(text);
    tell(text);
    if (!m_closing && record.outcome != RunOutcome::Cancelled)
        m_messenger->warn(this, text);
}

void CalibratePage::setClosing() {
    m_closing = true;
    tell(tr("窗口将在写入有了结果、记录写好之后关闭。"));
}

void CalibratePage::checkSecondPoint() {
    if (!m_last) {
        m_messenger->warn(this, tr("请先在第一个参考点完成一次校准。"));
        return;
    }
    QStringList lines;
    const struct {
        QLineEdit* field;
        const std::optional<CalibratedQuantity>* first;
        Quantity quantity;
        QString name;
    } points[] = {{m_secondTemperature, &m_last->temperature, Quantity::Temperature, tr("温度")},
                  {m_secondHumidity, &m_last->humidity, Quantity::Humidity, tr("湿度")}};
    for (const auto& p : points) {
        const QString text = p.field->text().trimmed();
        if (text.isEmpty())
            continue;
        const std::optional<double> reference = TextToNumber(text);
        if (!reference) {
            m_messenger->warn(this, tr("%1第二参考值“%2”不是数字。").arg(p.name, text));
            return;
        }
        if (!p.first->has_value()) {
            lines << tr("%1：第一个参考点没有校准%1，无法比较。").arg(p.name);
            continue;
        }
        const Stability s = m_watch->stability(p.quantity);
        if (!s.stable)
            lines << tr("%1：读数尚未稳定（还需 %2），下面的结果仅供参考。")
                         .arg(p.name, CountdownText(s.msLeft));
        const CalibratedQuantity& first = **p.first;
        const auto check = CheckSecondPoint(first.reference, first.asLeft.value_or(first.asFound),
                                            *reference, s.statistics.mean, first.tolerance);
        if (!check)
            lines << tr("%1：两个参考点离得太近，看不出斜率。").arg(p.name);
        else if (check->slopeError)
            lines << tr("%1：第二点偏差 %2，超出容差 ±%3。这是斜率（增益）误差，修正值无法消除。")
                         .arg(p.name, ReadingText(check->error), ReadingText(first.tolerance));
        else
            lines << tr("%1：第二点偏差 %2，在容差之内，没有斜率误差。")
                         .arg(p.name, ReadingText(check->error));
    }
    if (lines.isEmpty())
        lines << tr("请填写第二参考点的温度或湿度。");
    m_secondResult->setText(lines.join(u'\n'));
}

void CalibratePage::showBusy() {
    const bool busy = m_run->state() != CalibrationRun::State::Idle;
    m_whenStable->setEnabled(!busy);
    m_now->setEnabled(!busy);
    // A cancel during a write waits for its outcome: once asked, there is nothing more to ask.
    m_cancel->setEnabled(busy && !m_run->cancelRequested());
}

void CalibratePage::tell(const QString& text) {
    m_steps->appendPlainText(QTime::currentTime().toString(u"HH:mm:ss"_s) + u"  "_s + text);
}
