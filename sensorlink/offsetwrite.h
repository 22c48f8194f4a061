#pragma once

#include "calibration/quantity.h"
#include "calibration/writefate.h"
#include "sensorlink/linkrequest.h"
#include "sensorlink/reading.h"

#include <QObject>
#include <cstdint>
#include <optional>

class ExchangeLine;

// How one offset write ended, as data: its fate and the exchange that decided it.
struct OffsetWriteResult {
    // Why nothing was sent, for the fate NotSent.
    enum class Held {
        None,
        BadValue,      // the offset does not fit the register
        PortClosed,    // no port to send on
        PortBusy,      // another exchange held the line
        QueryNotClean, // the address query got no one clean reply (outcome says what it got)
        OtherSensor,   // the address query was answered by another address (answeredBy)
        Cancelled,     // cancelled during the address query, before the write left
    };

    Quantity quantity = Quantity::Temperature;
    int meant = 0; // the offset written, in hundredths
    WriteFate fate = WriteFate::NotSent;
    Held held = Held::None;
    // The exchange that decided: the query (not sent), the write (unconfirmed) or the read-back.
    std::optional<Outcome> outcome;
    std::optional<std::uint8_t> exceptionCode;
    std::optional<std::uint8_t> answeredBy;
    // Registers 0..4 read after the write, also after an unconfirmed one: what the sensor holds.
    std::optional<SensorReading> readBack;

    // This quantity's offset read back, in hundredths.
    std::optional<int> offsetNow() const;
    // Why the write ended as it did, in the line's own words ("port busy", "write: no reply",
    // "read-back: exception 2"); empty when it was read back, equal or not.
    QString detail() const;
    // The write left the port: the sensor's offset may have changed.
    bool sent() const { return fate != WriteFate::NotSent; }
};

// Writes one calibration offset of the sensor at `address`, by one of two routes. To 250 as
// the tool does (a parameter write that every sensor on the line takes), in three exchanges:
// the address query, which must come back clean from this very sensor; the write, sent once;
// the read of registers 0..4, which tells what the sensor now holds. At the sensor's own
// address (only that sensor takes it, so the line may hold others), in two: the write and the
// read-back. The read-back follows every write that left, answered or not. The line is its
// own until finished(): a poll that wants the line in between finds it busy and skips.
class OffsetWrite : public QObject {
    Q_OBJECT

public:
    enum class Route {
        ConfigAddress, // to 250, after a clean address query: the sensor alone on its line
        OwnAddress,    // to the sensor's own address, no query: one sensor of several
    };

    explicit OffsetWrite(ExchangeLine* line, QObject* parent = nullptr);

    void start(std::uint8_t address, Quantity quantity, int hundredths,
               Route route = Route::ConfigAddress);
    // Before the write leaves (during the address query) ends it at once, nothing sent, and
    // returns true. Once the write is on the line it cannot be called back: returns false, and
    // finished() comes with what the read-back found.
    bool cancel();
    bool running() const { return m_step != Step::Idle; }
    // The write request has been handed to the line.
    bool writeOnLine() const { return m_step == Step::Write || m_step == Step::ReadBack; }

signals:
    // The write request was handed to the line: from here on it cannot be called back.
    void writeSent();
    void finished(const OffsetWriteResult& result);

private:
    enum class Step { Idle, Query, Write, ReadBack };
    void onFinished(const ExchangeResult& result);
    void onQueryAnswered(const ExchangeResult& result);
    void onWriteAnswered(const ExchangeResult& result);
    void onReadBack(const ExchangeResult& result);
    std::optional<LinkRequest> writeRequest() const;
    bool send(const LinkRequest& request);
    void hold(OffsetWriteResult::Held held, const ReplyVerdict* verdict = nullptr);
    void end();

    ExchangeLine* m_line;
    Step m_step = Step::Idle;
    std::uint8_t m_address = 1;
    OffsetWriteResult m_result;
    Route m_route = Route::ConfigAddress;
    bool m_confirmed = false;
    QByteArray m_sent; // the request of the step under way
};
