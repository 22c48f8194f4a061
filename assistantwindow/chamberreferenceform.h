#pragma once

#include "calibration/batchrecord.h"

#include <QList>
#include <QWidget>
#include <optional>

class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLineEdit;

// The reference side of a chamber-load: the reference instrument as its certificate states it
// (pick a remembered one), what it reads in the chamber, the room the chamber stands in
// (entered, or read from a sensor of the load), the chamber's uniformity and the decision
// rule.
class ChamberReferenceForm : public QWidget {
    Q_OBJECT

public:
    explicit ChamberReferenceForm(QWidget* parent = nullptr);

    void setRemembered(const QList<ReferenceInstrument>& references);
    ReferenceInstrument reference() const;
    void setReference(const ReferenceInstrument& reference);
    // Empty fields: that quantity is not calibrated. nullopt also for text that is no number;
    // valid says which.
    std::optional<double> temperatureReading(bool* valid) const;
    std::optional<double> humidityReading(bool* valid) const;
    // The sensors of the load the room may be read from, by tag and address; the one chosen
    // last is chosen again when the load has it.
    void setRoomSensors(const QList<std::pair<QString, int>>& sensors);
    // The address of the sensor the room is read from; 0 when entered.
    int roomSensor() const;
    // The technician's choice, kept while a load lacks that sensor (the room is then entered).
    int chosenRoomSensor() const { return m_chosenRoomSensor; }
    void chooseRoomSensor(int address);
    RoomConditions enteredRoom() const;
    double uniformityTemperature() const;
    double uniformityHumidity() const;
    DecisionRule rule() const;

    QComboBox* rememberedField() const { return m_remembered; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* serialField() const { return m_serial; }
    QLineEdit* certificateField() const { return m_certificate; }
    QDateEdit* dueField() const { return m_due; }
    QDoubleSpinBox* temperatureUncertaintyField() const { return m_temperatureU; }
    QDoubleSpinBox* humidityUncertaintyField() const { return m_humidityU; }
    QLineEdit* temperatureReadingField() const { return m_temperatureReading; }
    QLineEdit* humidityReadingField() const { return m_humidityReading; }
    QComboBox* roomSourceField() const { return m_roomSource; }
    QDoubleSpinBox* roomTemperatureField() const { return m_roomTemperature; }
    QDoubleSpinBox* roomHumidityField() const { return m_roomHumidity; }
    QDoubleSpinBox* uniformityTemperatureField() const { return m_uniformityT; }
    QDoubleSpinBox* uniformityHumidityField() const { return m_uniformityH; }
    QComboBox* ruleField() const { return m_rule; }
    void setRule(DecisionRule rule);

private:
    void onRememberedChosen(int index);
    void onRoomSourceChanged();

    QList<ReferenceInstrument> m_references;
    int m_chosenRoomSensor = 0;
    bool m_fillingRoomSources = false;
    QComboBox* m_remembered;
    QLineEdit* m_name;
    QLineEdit* m_serial;
    QLineEdit* m_certificate;
    QDateEdit* m_due;
    QDoubleSpinBox* m_temperatureU;
    QDoubleSpinBox* m_humidityU;
    QLineEdit* m_temperatureReading;
    QLineEdit* m_humidityReading;
    QComboBox* m_roomSource;
    QDoubleSpinBox* m_roomTemperature;
    QDoubleSpinBox* m_roomHumidity;
    QDoubleSpinBox* m_uniformityT;
    QDoubleSpinBox* m_uniformityH;
    QComboBox* m_rule;
};
