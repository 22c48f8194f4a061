#pragma once

#include "sensorlink/exchangeline.h"
#include "sensorlink/linkrequest.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

// Why the port could not be used, for texts in the window's own language; errorText() is the
// same in English, for the command line.
enum class LinkProblem {
    None,
    NotFound,   // no such device
    InUse,      // another program has it open, or the user may not open it
    CannotOpen, // any other refusal to open
    Gone,       // the device went away while open (a USB adapter pulled)
    CannotWrite,
    RateRefused, // the port does not take the baud rate asked for
};

// The assistant's conversation with the sensors on one serial port: one request at a time,
// each reply taken as complete at its expected length, or after 3.5 character times of
// silence when its length cannot be known, or at the request's timeout. A request that listens
// through (the address query) waits out its timeout after a whole reply, and any byte after it
// ends the exchange as SeveralReplies. Never writes a
// request again on its own. Every frame that goes out or comes in is reported.
class SensorLink : public ExchangeLine {
    Q_OBJECT

public:
    explicit SensorLink(QObject* parent = nullptr);
    ~SensorLink() override;

    // Opens device (a path, or COMn on Windows) at baud, 8 data bits, no parity, 1 stop bit.
    // On failure returns false and errorText() says why in words a technician understands.
    bool open(const QString& device, int baud);
    void close();
    bool isOpen() const override;
    QString device() const { return m_device; }
    QString errorText() const { return m_errorText; }
    LinkProblem problem() const { return m_problem; }
    // The operating system's own words for the last problem (QSerialPort's errorString()).
    QString systemDetail() const { return m_systemDetail; }

    int baudRate() const { return m_baud; }
    // Between exchanges only; false while busy or when the port refuses the rate.
    bool setBaudRate(int baud);

    // Added to every request's computed timeout (slow gateways, radio links).
    void setExtraWait(std::chrono::milliseconds extra) { m_extraWait = extra; }
    std::chrono::milliseconds extraWait() const { return m_extraWait; }

    bool busy() const override { return m_current.has_value(); }

    // Starts one exchange; its end comes through finished(). False, with nothing written, when
    // the port is closed or an exchange is under way.
    bool start(const LinkRequest& request) override;
    // Ends the exchange under way at once: finished() reports it Cancelled before this
    // returns. Bytes already written stay written; whatever answers them is discarded.
    void cancel() override;

signals:
    void frameSent(const QByteArray& bytes);
    // A whole reply, or bytes that arrived while no request was waiting.
    void frameReceived(const QByteArray& bytes);
    // The device vanished; the port is closed. Reported once per open.
    void portLost(const QString& message);

private:
    void writeRequest();
    void onBytesWritten();
    std::chrono::milliseconds replyTimeout() const;
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void onSilence();
    void onTimeout();
    void finish(std::optional<Outcome> forced = std::nullopt);
    void loseDevice(const QString& reason, LinkProblem problem);

    QSerialPort m_port;
    QString m_device;
    QString m_errorText;
    LinkProblem m_problem = LinkProblem::None;
    QString m_systemDetail;
    int m_baud = 9600;
    std::chrono::milliseconds m_extraWait{0};

    std::optional<LinkRequest> m_current;
    bool m_written = false; // the request has gone out; before that, bytes answer nothing
    // The request has left the port's buffer for the driver: the reply is awaited from then.
    bool m_left = false;
    bool m_overdue = false;   // the timeout came once while the request was still buffered
    bool m_heldWhole = false; // a whole reply is in, and the request listens through its window
    QByteArray m_reply;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceLastByte; // the line's last activity, for the gap before a request
    QTimer m_gapTimer;             // waits out the inter-frame gap before a write
    QTimer m_silenceTimer;         // the frame-end silence after the last byte of a reply
    QTimer m_timeoutTimer;
};
