/*
 * Holds the choice of port, baud rate, address and extra wait, and hands the first three out
 * together as a SensorTarget. The port text is resolved to a device whenever it is needed, for the
 * label beside it and again in target(), so no resolved device is stored. Edits of port, rate or
 * address emit changed(); the extra wait has its own signal. Refilling the port list emits
 * neither.
 */
#include "assistantwindow/sensorbar.h"

#include "assistantwindow/fieldcaption.h"
#include "sensorlink/baudrates.h"
#include "sensorlink/porttarget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

using namespace Qt::StringLiterals;

SensorBar::SensorBar(QWidget* parent)
    : QWidget(parent), m_port(new QComboBox), m_device(new QLabel), m_rate(new QComboBox),
      m_address(new QSpinBox), m_extraWait(new QSpinBox) {
    m_port->setEditable(true);
    // A typed port stays in the text box and is not added to the list, which holds the mapped
    // ports only.
    m_port->setInsertPolicy(QComboBox::NoInsert);
    m_port->setMinimumContentsLength(8);
    m_port->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Each rate is also stored as item data, which target() reads and setTarget() searches.
    for (const int rate : kSensorBaudRates)
        m_rate->addItem(QString::number(rate), rate);
    m_rate->setCurrentIndex(m_rate->findData(kFactoryBaudRate));
    m_address->setRange(1, 247);
    // The command line's --extra-wait takes the same range.
    m_extraWait->setRange(0, 60000);
    m_extraWait->setSingleStep(50);
    m_extraWait->setSuffix(u" ms"_s);
    m_extraWait->setToolTip(tr("每次等待应答的时间再加上这么多：用于比普通 USB 转 RS-485 "
                               "适配器慢的线路，如网关或无线链路。"));
    m_device->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* portLabel = FieldCaption(tr("串口"), m_port);
    // The list reaches a screen reader through its label; the text box inside it, where a
    // path may be typed, carries the name itself.
    m_port->lineEdit()->setAccessibleName(portLabel->text());
    layout->addWidget(portLabel);
    layout->addWidget(m_port);
    layout->addWidget(m_device, 1);
    layout->addWidget(FieldCaption(tr("波特率"), m_rate));
    layout->addWidget(m_rate);
    layout->addWidget(FieldCaption(tr("地址"), m_address));
    layout->addWidget(m_address);
    layout->addWidget(FieldCaption(tr("额外等待"), m_extraWait));
    layout->addWidget(m_extraWait);

    // The connections follow the first fill, so building the bar emits no change.
    refreshPorts();
    connect(m_port, &QComboBox::currentTextChanged, this, [this] {
        // The label is brought up to date before listeners hear of the change.
        showDevice();
        emit changed();
    });
    connect(m_rate, &QComboBox::currentIndexChanged, this, &SensorBar::changed);
    connect(m_address, &QSpinBox::valueChanged, this, &SensorBar::changed);
    // Not a change of sensor: a watch under way goes on, with the new wait from its next poll.
    connect(m_extraWait, &QSpinBox::valueChanged, this,
            [this] { emit extraWaitChanged(extraWait()); });
}

std::chrono::milliseconds SensorBar::extraWait() const {
    return std::chrono::milliseconds{m_extraWait->value()};
}

void SensorBar::refreshPorts() {
    const QString shown = m_port->currentText();
    // Clearing and filling the list changes the current text, which would pass for a change of
    // sensor. With the signals blocked, showDevice() has to be called by hand below.
    const QSignalBlocker block(m_port);
    m_port->clear();
    for (const PortTarget& port : MappedPorts())
        m_port->addItem(port.name);
    // A port that is no longer in the map stays in the field; only an empty field takes the first
    // entry.
    m_port->setEditText(shown.isEmpty() && m_port->count() > 0 ? m_port->itemText(0) : shown);
    showDevice();
}

// Shows the device only where it adds something: COM3 resolved to /dev/ttyUSB0 gives "→
// /dev/ttyUSB0", while a name that is its own device leaves the label empty.
void SensorBar::showDevice() {
    const PortTarget port = ResolvePort(m_port->currentText().trimmed());
    if (port.device.isEmpty())
        m_device->setText(tr("（无此串口）"));
    else if (port.device == port.name)
        m_device->clear();
    else
        m_device->setText(u"→ "_s + port.device);
}

SensorTarget SensorBar::target() const {
    const PortTarget port = ResolvePort(m_port->currentText().trimmed());
    return {port.name, port.device, m_rate->currentData().toInt(), m_address->value()};
}

// Each field that really changes emits changed() by itself, so a listener can be called up to
// three times and see the new port with the old rate in between. A rate not in the list leaves the
// present one, and the address is clamped to 1 to 247.
void SensorBar::setTarget(const QString& port, int baud, int address) {
    m_port->setEditText(port);
    // Shows the start of a long path instead of its end.
    m_port->lineEdit()->setCursorPosition(0);
    const int rate = m_rate->findData(baud);
    if (rate >= 0)
        m_rate->setCurrentIndex(rate);
    m_address->setValue(address);
}
