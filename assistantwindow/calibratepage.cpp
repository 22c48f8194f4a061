#include "assistantwindow/calibratepage.h"

#include "assistantwindow/calibrationrun.h"
#include "assistantwindow/countdowntext.h"
#include "assistantwindow/messenger.h"
#include "assistantwindow/quantitytable.h"
#include "assistantwindow/watchsession.h"
#include "codec/numbers.h"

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

QString Value(double v) {
    return QString::number(v, 'f', 2);
}

QString VerdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::Pass:
        return CalibratePage::tr("合格");
    case Verdict::Fail:
        return CalibratePage::tr("不合格");
    case Verdict::MovedAway:
        return CalibratePage::tr("不合格：读数离参考值更远了");
    }
    return {};
}

void ShowQuantity(QTableWidget* table, int row, const std::optional<CalibratedQuantity>& q,
                  bool finished) {
    const QStringList cells =
        !q ? QStringList{u"--"_s, u"--"_s, u"--"_s, u"--"_s, u"--"_s}
           : QStringList{Value(q->reference), Value(q->asFound),
                         finished ? Value(q->asLeft) : u"…"_s,
                         Value(q->offsetBefore) + u" → "_s + Value(q->offsetAfter),
                         finished ? VerdictText(q->verdict) : u"…"_s};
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

// A field's caption, which a screen reader reads as the field's name.
QLabel* Caption(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    return label;
}

} // namespace

CalibratePage::CalibratePage(WatchSession* watch, CalibrationRun* run, Messenger* messenger,
                             std::function<int(const QString&)> sensorsOnPort, QWidget* parent)
    : QWidget(parent), m_watch(watch), m_run(run), m_messenger(messenger),
      m_sensorsOnPort(std::move(sensorsOnPort)), m_temperatureReference(new QLineEdit),
      m_humidityReference(new QLineEdit), m_temperatureTolerance(ToleranceField(0.1, 5.0, u"°C"_s)),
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
    form->addWidget(Caption(tr("温度参考值 (°C)"), m_temperatureReference), 0, 0);
    form->addWidget(m_temperatureReference, 0, 1);
    form->addWidget(Caption(tr("容差 ±"), m_temperatureTolerance), 0, 2);
    form->addWidget(m_temperatureTolerance, 0, 3);
    form->addWidget(Caption(tr("湿度参考值 (%RH)"), m_humidityReference), 1, 0);
    form->addWidget(m_humidityReference, 1, 1);
    form->addWidget(Caption(tr("容差 ±"), m_humidityTolerance), 1, 2);
    form->addWidget(m_humidityTolerance, 1, 3);
    form->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_whenStable);
    buttons->addWidget(m_now);
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);

    auto* second = new QGroupBox(tr("第二参考点（可选）：在另一温湿度下读数稳定后检查斜率误差"));
    auto* secondLayout = new QGridLayout(second);
    secondLayout->addWidget(Caption(tr("温度参考值 (°C)"), m_secondTemperature), 0, 0);
    secondLayout->addWidget(m_secondTemperature, 0, 1);
    secondLayout->addWidget(Caption(tr("湿度参考值 (%RH)"), m_secondHumidity), 0, 2);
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
    connect(m_watch, &WatchSession::polled, this, &CalibratePage::onPolled);
    connect(m_run, &CalibrationRun::stepReached, this, &CalibratePage::onStep);
    connect(m_run, &CalibrationRun::finished, this, &CalibratePage::onFinished);
    connect(m_run, &CalibrationRun::failed, this, &CalibratePage::onFailed);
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

bool CalibratePage::requestedStable(const CalibrationRequest& request, qint64* msLeft) const {
    qint64 left = 0;
    bool stable = true;
    if (request.temperatureReference) {
        const Stability s = m_watch->stability(Quantity::Temperature);
        stable = stable && s.stable;
        left = std::max(left, s.msLeft);
    }
    if (request.humidityReference) {
        const Stability s = m_watch->stability(Quantity::Humidity);
        stable = stable && s.stable;
        left = std::max(left, s.msLeft);
    }
    if (msLeft)
        *msLeft = left;
    return stable;
}

void CalibratePage::calibrateWhenStable() {
    const std::optional<CalibrationRequest> request = requestFromFields();
    if (!request)
        return;
    if (requestedStable(*request, nullptr)) {
        begin(*request);
        return;
    }
    m_armed = request;
    showBusy(true);
    step(tr("等待读数稳定后自动校准……"));
}

void CalibratePage::calibrateNow() {
    const std::optional<CalibrationRequest> request = requestFromFields();
    if (!request)
        return;
    qint64 left = 0;
    if (!requestedStable(*request, &left) &&
        !m_messenger->ask(
            this, tr("读数尚未稳定（还需 %1）。现在校准用的是不稳定的平均值，结果可能不准。\n"
                     "仍要现在校准吗？")
                      .arg(CountdownText(left))))
        return;
    begin(*request);
}

void CalibratePage::cancel() {
    m_armed.reset();
    m_run->cancel();
    showBusy(false);
    step(tr("已取消。"));
}

void CalibratePage::onPolled() {
    if (!m_armed)
        return;
    qint64 left = 0;
    if (!requestedStable(*m_armed, &left))
        return;
    const CalibrationRequest request = *std::exchange(m_armed, std::nullopt);
    begin(request);
}

void CalibratePage::begin(const CalibrationRequest& request) {
    m_verdict->clear();
    m_secondResult->clear();
    // Busy before the run begins: a write that fails at once ends it from inside begin().
    showBusy(true);
    const QString refusal = m_run->begin(request, m_sensorsOnPort(m_watch->target().port) > 1);
    if (!refusal.isEmpty()) {
        showBusy(false);
        step(refusal);
        m_messenger->warn(this, refusal);
        return;
    }
    const CalibrationRecord record = m_run->record();
    ShowQuantity(m_results, 0, record.temperature, false);
    ShowQuantity(m_results, 1, record.humidity, false);
}

void CalibratePage::onStep(const QString& text) {
    step(text);
}

void CalibratePage::onFinished(const CalibrationRecord& record) {
    showBusy(false);
    m_last = record;
    ShowQuantity(m_results, 0, record.temperature, true);
    ShowQuantity(m_results, 1, record.humidity, true);
    QStringList lines;
    for (const auto* q : {&record.temperature, &record.humidity}) {
        if (!q->has_value())
            continue;
        const QString name = q == &record.temperature ? tr("温度") : tr("湿度");
        const CalibratedQuantity& c = **q;
        if (c.verdict == Verdict::MovedAway)
            lines << tr("%1：写入后读数离参考值更远了（%2 → %3，参考值 %4）。这个传感器上修正值的"
                        "作用方向与预期相反，或参考值变了：请勿使用，检查后再校准。")
                         .arg(name, Value(c.asFound), Value(c.asLeft), Value(c.reference));
        else if (c.verdict == Verdict::Fail)
            lines << tr("%1：校准后与参考值相差 %2，超出容差 ±%3。")
                         .arg(name, Value(c.asLeft - c.reference), Value(c.tolerance));
    }
    m_verdict->setText(record.passed() ? tr("合格：校准后读数在容差之内。")
                                       : tr("不合格。") + u'\n' + lines.join(u'\n'));
    step(m_verdict->text());
    emit calibrated(record);
}

void CalibratePage::onFailed(const QString& message) {
    showBusy(false);
    step(message);
    m_messenger->warn(this, message);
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
        const auto check = CheckSecondPoint(first.reference, first.asLeft, *reference,
                                            s.statistics.mean, first.tolerance);
        if (!check)
            lines << tr("%1：两个参考点离得太近，看不出斜率。").arg(p.name);
        else if (check->slopeError)
            lines << tr("%1：第二点偏差 %2，超出容差 ±%3。这是斜率（增益）误差，修正值无法消除。")
                         .arg(p.name, Value(check->error), Value(first.tolerance));
        else
            lines << tr("%1：第二点偏差 %2，在容差之内，没有斜率误差。")
                         .arg(p.name, Value(check->error));
    }
    if (lines.isEmpty())
        lines << tr("请填写第二参考点的温度或湿度。");
    m_secondResult->setText(lines.join(u'\n'));
}

void CalibratePage::showBusy(bool busy) {
    m_whenStable->setEnabled(!busy);
    m_now->setEnabled(!busy);
    m_cancel->setEnabled(busy);
}

void CalibratePage::step(const QString& text) {
    m_steps->appendPlainText(QTime::currentTime().toString(u"HH:mm:ss"_s) + u"  "_s + text);
}
