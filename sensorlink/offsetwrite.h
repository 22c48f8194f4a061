#pragma once

#include "sensorlink/linkrequest.h"
#include "sensorlink/reading.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class SensorLink;

struct OffsetWriteResult {
    enum class Status {
        Verified,         // written, and the read-back shows the value written
        Refused,          // nothing written: the address query did not come back clean from
                          // the sensor at this address (several sensors, another sensor, none)
        WriteUnconfirmed, // the write went out but its reply was not clean: it may or may not
                          // have been taken; never repeated on its own
        ReadBackDiffers,  // the write was answered but the offset read back is another value
        ReadBackFailed,   // the write was answered; the read-back got no clean reply
        PortLost,
        Cancelled,
        BadValue, // the offset does not fit the register; nothing written
    };
    Status status = Status::Refused;
    QString message; // for the technician
    std::optional<SensorReading> readBack;
};

// Writes one calibration offset of the sensor at `address` as the tool does (a parameter
// write to 250, which every sensor on the line takes), in three exchanges: the address
// query, which must come back clean from this very sensor; the write, sent once; the read of
// registers 0..4, whose offset must equal what was written. The link is its own until
// finished(): a poll that wants the link in between finds it busy and skips.
class OffsetWrite : public QObject {
    Q_OBJECT

public:
    explicit OffsetWrite(SensorLink* link, QObject* parent = nullptr);

    // k 0 the temperature offset, 1 the humidity offset; hundredths: the new offset × 100.
    void start(std::uint8_t address, int k, int hundredths);
    void cancel();
    bool running() const { return m_step != Step::Idle; }

signals:
    void finished(const OffsetWriteResult& result);

private:
    enum class Step { Idle, Query, Write, ReadBack };
    void onFinished(const ExchangeResult& result);
    bool send(const LinkRequest& request);
    void end(OffsetWriteResult::Status status, const QString& message,
             std::optional<SensorReading> readBack = std::nullopt);

    SensorLink* m_link;
    Step m_step = Step::Idle;
    std::uint8_t m_address = 1;
    int m_k = 0;
    int m_hundredths = 0;
    QByteArray m_sent; // the request of the step under way
};
