#pragma once

#include "sensorlink/sensortarget.h"

#include <QWidget>
#include <chrono>

class QComboBox;
class QLabel;
class QSpinBox;

// The sensor every step works on: port (the COMn map, with the device beside), rate and
// address. Choosing a row in Find fills it in; the technician may also type a port. Beside
// them the extra wait that every reply timeout gets, for a line slower than a plain adapter
// (a gateway, a radio link).
class SensorBar : public QWidget {
    Q_OBJECT

public:
    explicit SensorBar(QWidget* parent = nullptr);

    SensorTarget target() const;
    void setTarget(const QString& port, int baud, int address);
    // Lists the COMn map anew, keeping the port shown.
    void refreshPorts();

    QComboBox* portField() const { return m_port; }
    QComboBox* rateField() const { return m_rate; }
    QSpinBox* addressField() const { return m_address; }
    QSpinBox* extraWaitField() const { return m_extraWait; }
    std::chrono::milliseconds extraWait() const;

signals:
    void changed();
    void extraWaitChanged(std::chrono::milliseconds extra);

private:
    void showDevice();

    QComboBox* m_port;
    QLabel* m_device;
    QComboBox* m_rate;
    QSpinBox* m_address;
    QSpinBox* m_extraWait;
};
