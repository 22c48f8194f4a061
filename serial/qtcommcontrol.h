#pragma once

#include "serial/commcontrol.h"
#include "serial/commeventqueue.h"
#include "serial/driverinput.h"

#include <QSerialPort>

// The serial control over QSerialPort. Incoming bytes are drained into a bounded input
// buffer as they are reported, so a sender is never held up and a flood of noise cannot
// grow memory; what does not fit is dropped, as a UART drops what overruns its FIFO.
// While a receive event lacks bytes, the driver is asked to report the line only once all
// that are missing have come (see DriverInput), so a reply wakes the tool about once.
class QtCommControl : public CommControl {
    Q_OBJECT
public:
    // Input that overflowed the buffer; reported once until the buffer is read or emptied.
    static constexpr int kCommEventRxOver = 1008;
    static constexpr qsizetype kInputCapacity = 64 * 1024;
    // Read or write errors in a row, with no byte arriving in between, after which the
    // device is taken as gone even where it still answers as present.
    static constexpr int kErrorsBeforeGivingUp = 50;

    explicit QtCommControl(QObject* parent = nullptr);
    ~QtCommControl() override;

    bool setCommPort(int port) override;
    std::optional<int> commPort() const override;
    bool setSettings(const QString& text) override;
    std::optional<bool> portOpen() const override;
    bool setPortOpen(bool open) override;
    bool setInputMode(int mode) override;
    bool setInputLen(int len) override;
    bool setInBufferCount(int count) override;
    bool setOutBufferCount(int count) override;
    bool setSThreshold(int count) override;
    bool setRThreshold(int count) override;
    bool output(const QByteArray& bytes) override;
    std::optional<QByteArray> input() override;
    std::optional<int> commEvent() const override;

    // Bytes waiting: in the input buffer, and in the driver not yet read.
    qsizetype bufferedCount() const;
    // How often bytes were taken from the port since it was opened: the tool's wake-ups
    // for the port's input.
    qint64 portReads() const { return m_portReads; }
    // Why the last open or write failed, for a tooltip or a diagnostic.
    QString lastError() const { return m_lastError; }

private:
    struct LineSettings {
        qint32 baud = 9600;
        QSerialPort::Parity parity = QSerialPort::NoParity;
        QSerialPort::DataBits dataBits = QSerialPort::Data8;
        QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    };
    static std::optional<LineSettings> parseSettings(const QString& text);
    bool applySettings(const LineSettings& s);

    void onReadyRead();
    void takeArrived(const QByteArray& chunk);
    void takeHeldInput();
    void wakeForMissingBytes();
    void onError(QSerialPort::SerialPortError error);
    bool deviceGone() const;
    bool resumeAfterError(QSerialPort::SerialPortError error);
    void closePort();
    bool receiveDue() const;
    void postReceiveIfDue();
    void takeLineErrorCounts(bool report);

    // A child, so that a test can find it and raise its errors on a real port.
    QSerialPort m_port{this};
    int m_portNumber = 1;
    LineSettings m_settings;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    int m_commEvent = 0;
    QByteArray m_input;
    bool m_overflowReported = false;
    bool m_closing = false;
    int m_errorsWithoutData = 0; // read/write errors since bytes last arrived
    QString m_lastError;
    CommEventQueue m_events;
    DriverInput m_driver;
    qint64 m_portReads = 0;

    // The driver's counts of line errors, where the device keeps them (real UARTs on
    // Linux); a pseudo-terminal or USB adapter without them leaves this off.
    bool m_lineCountsAvailable = false;
    int m_frameErrors = 0;
    int m_parityErrors = 0;
    int m_overruns = 0;
    int m_breaks = 0;
};
