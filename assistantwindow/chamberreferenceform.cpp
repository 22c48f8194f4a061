/*
 * Builds the form for the reference side of a calibration and converts between its fields and the
 * records used elsewhere. Choosing a remembered instrument copies it into the editable fields, and
 * reference() reads those fields alone, so later edits count. The chamber readings are free text
 * because an empty field has a meaning of its own, apart from zero. The room source list carries
 * sensor addresses as item data, with 0 for manual entry, while m_chosenRoomSensor keeps the
 * wanted address through each refilling of the list.
 */
#include "assistantwindow/chamberreferenceform.h"

#include "assistantwindow/chambertext.h"
#include "assistantwindow/fieldcaption.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// The range and decimals go in before the value, because a spin box fits a value to the limits in
// force when it is set. The field has no parent until a layout takes it in.
QDoubleSpinBox* Field(double low, double high, double value, const QString& suffix) {
    auto* field = new QDoubleSpinBox;
    field->setRange(low, high);
    field->setDecimals(2);
    field->setSingleStep(0.01);
    field->setValue(value);
    field->setSuffix(suffix);
    return field;
}

// Three outcomes: empty text gives nullopt with valid true, a number gives its value with valid
// true, and other text gives nullopt with valid false. Callers must look at valid before taking
// nullopt as "not calibrated". valid must not be null.
std::optional<double> Reading(const QLineEdit* field, bool* valid) {
    const QString text = field->text().trimmed();
    *valid = true;
    if (text.isEmpty())
        return std::nullopt;
    bool ok = false;
    // A comma counts as the decimal sign whatever the system locale: "23,5" and "23.5" both give
    // 23.5, and "1,234" is read as 1.234, not as a thousand.
    const double value = QLocale::c().toDouble(QString(text).replace(u',', u'.'), &ok);
    *valid = ok;
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

ChamberReferenceForm::ChamberReferenceForm(QWidget* parent)
    : QWidget(parent), m_remembered(new QComboBox), m_name(new QLineEdit), m_serial(new QLineEdit),
      m_certificate(new QLineEdit), m_due(new QDateEdit),
      m_temperatureU(Field(0.0, 10.0, 0.0, u" °C"_s)),
      m_humidityU(Field(0.0, 20.0, 0.0, u" %RH"_s)), m_temperatureReading(new QLineEdit),
      m_humidityReading(new QLineEdit), m_roomSource(new QComboBox),
      m_roomTemperature(Field(-40.0, 80.0, 23.0, u" °C"_s)),
      m_roomHumidity(Field(0.0, 100.0, 50.0, u" %RH"_s)),
      m_uniformityT(Field(0.0, 10.0, 0.0, u" °C"_s)),
      m_uniformityH(Field(0.0, 20.0, 0.0, u" %RH"_s)), m_rule(new QComboBox) {
    // This entry stays at index 0, which is why remembered instruments start at index 1 in the
    // methods below.
    m_remembered->addItem(tr("（新的参考仪器）"));
    m_due->setCalendarPopup(true);
    m_due->setDisplayFormat(u"yyyy-MM-dd"_s);
    m_due->setDate(QDate::currentDate().addYears(1));
    m_temperatureReading->setPlaceholderText(tr("不校准温度时留空"));
    m_humidityReading->setPlaceholderText(tr("不校准湿度时留空"));
    // The item data is the sensor address; 0 is kept for manual entry, so roomSensor() can tell
    // the two apart.
    m_roomSource->addItem(tr("手动输入"), 0);
    // The enum value is stored with each entry, so setRule() and rule() do not depend on the order
    // of the list.
    m_rule->addItem(ChamberText::rule(DecisionRule::SimpleAcceptance),
                    static_cast<int>(DecisionRule::SimpleAcceptance));
    m_rule->addItem(ChamberText::rule(DecisionRule::GuardBanded),
                    static_cast<int>(DecisionRule::GuardBanded));

    auto* instrument = new QGroupBox(tr("参考仪器"));
    auto* grid = new QGridLayout(instrument);
    grid->addWidget(FieldCaption(tr("已记住的"), m_remembered), 0, 0);
    grid->addWidget(m_remembered, 0, 1, 1, 3);
    grid->addWidget(FieldCaption(tr("名称"), m_name), 1, 0);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(FieldCaption(tr("编号"), m_serial), 1, 2);
    grid->addWidget(m_serial, 1, 3);
    grid->addWidget(FieldCaption(tr("证书编号"), m_certificate), 2, 0);
    grid->addWidget(m_certificate, 2, 1);
    grid->addWidget(FieldCaption(tr("校准到期日"), m_due), 2, 2);
    grid->addWidget(m_due, 2, 3);
    grid->addWidget(FieldCaption(tr("温度扩展不确定度 (k=2)"), m_temperatureU), 3, 0);
    grid->addWidget(m_temperatureU, 3, 1);
    grid->addWidget(FieldCaption(tr("湿度扩展不确定度 (k=2)"), m_humidityU), 3, 2);
    grid->addWidget(m_humidityU, 3, 3);
    grid->addWidget(FieldCaption(tr("箱内参考温度"), m_temperatureReading), 4, 0);
    grid->addWidget(m_temperatureReading, 4, 1);
    grid->addWidget(FieldCaption(tr("箱内参考湿度"), m_humidityReading), 4, 2);
    grid->addWidget(m_humidityReading, 4, 3);

    auto* conditions = new QGroupBox(tr("环境与判定"));
    auto* c = new QGridLayout(conditions);
    c->addWidget(FieldCaption(tr("室内条件取自"), m_roomSource), 0, 0);
    c->addWidget(m_roomSource, 0, 1, 1, 3);
    c->addWidget(FieldCaption(tr("室温"), m_roomTemperature), 1, 0);
    c->addWidget(m_roomTemperature, 1, 1);
    c->addWidget(FieldCaption(tr("室内湿度"), m_roomHumidity), 1, 2);
    c->addWidget(m_roomHumidity, 1, 3);
    c->addWidget(FieldCaption(tr("箱内均匀度 ±温度"), m_uniformityT), 2, 0);
    c->addWidget(m_uniformityT, 2, 1);
    c->addWidget(FieldCaption(tr("箱内均匀度 ±湿度"), m_uniformityH), 2, 2);
    c->addWidget(m_uniformityH, 2, 3);
    c->addWidget(FieldCaption(tr("判定规则"), m_rule), 3, 0);
    c->addWidget(m_rule, 3, 1, 1, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(instrument);
    layout->addWidget(conditions);
    layout->addStretch(1);

    // activated comes only from a choice by the user, so refilling the list does not overwrite
    // what was typed. currentIndexChanged below also fires on changes made by code, so the slot
    // has to sort those out itself.
    connect(m_remembered, &QComboBox::activated, this, &ChamberReferenceForm::onRememberedChosen);
    connect(m_roomSource, &QComboBox::currentIndexChanged, this,
            &ChamberReferenceForm::onRoomSourceChanged);
}

void ChamberReferenceForm::setRemembered(const QList<ReferenceInstrument>& references) {
    m_references = references;
    // Removes from index 1 until the fixed entry is left. The list and m_references must change
    // together, as entry k stands for m_references[k - 1].
    while (m_remembered->count() > 1)
        m_remembered->removeItem(1);
    for (const ReferenceInstrument& r : references)
        m_remembered->addItem(r.serial.isEmpty() ? r.name : u"%1（%2）"_s.arg(r.name, r.serial));
}

void ChamberReferenceForm::onRememberedChosen(int index) {
    // Entry 0 leaves the fields as they are; entry 2 loads m_references[1].
    if (index >= 1 && index <= m_references.size())
        setReference(m_references.at(index - 1));
}

void ChamberReferenceForm::setReference(const ReferenceInstrument& reference) {
    m_name->setText(reference.name);
    m_serial->setText(reference.serial);
    m_certificate->setText(reference.certificate);
    if (reference.due.isValid())
        m_due->setDate(reference.due);
    // The spin boxes round to two decimals and hold to their ranges, so a stored 15 °C would come
    // back from reference() as 10.
    m_temperatureU->setValue(reference.temperatureUncertainty);
    m_humidityU->setValue(reference.humidityUncertainty);
}

ReferenceInstrument ChamberReferenceForm::reference() const {
    ReferenceInstrument r;
    r.name = m_name->text().trimmed();
    r.serial = m_serial->text().trimmed();
    r.certificate = m_certificate->text().trimmed();
    r.due = m_due->date();
    r.temperatureUncertainty = m_temperatureU->value();
    r.humidityUncertainty = m_humidityU->value();
    return r;
}

std::optional<double> ChamberReferenceForm::temperatureReading(bool* valid) const {
    return Reading(m_temperatureReading, valid);
}

std::optional<double> ChamberReferenceForm::humidityReading(bool* valid) const {
    return Reading(m_humidityReading, valid);
}

void ChamberReferenceForm::setRoomSensors(const QList<std::pair<QString, int>>& sensors) {
    // Removing the selected entry moves the selection, and the slot would then record an address
    // no one picked.
    m_fillingRoomSources = true;
    while (m_roomSource->count() > 1)
        m_roomSource->removeItem(1);
    for (const auto& [tag, address] : sensors)
        m_roomSource->addItem(tag.isEmpty() ? tr("地址 %1 的传感器").arg(address)
                                            : tr("传感器 %1（地址 %2）").arg(tag).arg(address),
                              address);
    m_fillingRoomSources = false;
    // Done after the flag is cleared. If sensor 7 was chosen and this load lacks it, manual entry
    // is shown but 7 is still remembered, and a later load that has it selects it again.
    chooseRoomSensor(m_chosenRoomSensor);
}

void ChamberReferenceForm::chooseRoomSensor(int address) {
    // findData gives -1 for an address not in the list, which max turns into entry 0, manual
    // entry.
    const int index = m_roomSource->findData(address);
    m_roomSource->setCurrentIndex(std::max(index, 0));
    // Must come after setCurrentIndex: a change of index runs onRoomSourceChanged at once, which
    // stores the address shown, 0 when the wanted sensor is missing. Storing the address last
    // restores the choice.
    m_chosenRoomSensor = address;
}

void ChamberReferenceForm::setRule(DecisionRule rule) {
    const int index = m_rule->findData(static_cast<int>(rule));
    // A rule that is not in the list leaves the selection unchanged.
    if (index >= 0)
        m_rule->setCurrentIndex(index);
}

int ChamberReferenceForm::roomSensor() const {
    return m_roomSource->currentData().toInt();
}

void ChamberReferenceForm::onRoomSourceChanged() {
    // Emptied and filled again for a new load, the list moves through entries no one chose.
    if (!m_fillingRoomSources)
        m_chosenRoomSensor = roomSensor();
    // Runs during a refill too, so the typed fields are enabled exactly when the entry shown is
    // manual entry.
    const bool entered = roomSensor() == 0;
    m_roomTemperature->setEnabled(entered);
    m_roomHumidity->setEnabled(entered);
}

// Returns the typed values whatever source is selected, labelled as manual, so the caller checks
// for roomSensor() == 0 first.
RoomConditions ChamberReferenceForm::enteredRoom() const {
    RoomConditions room;
    room.temperature = m_roomTemperature->value();
    room.humidity = m_roomHumidity->value();
    room.source = tr("手动输入");
    return room;
}

double ChamberReferenceForm::uniformityTemperature() const {
    return m_uniformityT->value();
}

double ChamberReferenceForm::uniformityHumidity() const {
    return m_uniformityH->value();
}

DecisionRule ChamberReferenceForm::rule() const {
    // The cast holds because the constructor filled the item data from DecisionRule values.
    return static_cast<DecisionRule>(m_rule->currentData().toInt());
}
