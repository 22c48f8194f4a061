#pragma once

#include "sensorlink/baudrates.h"
#include "sensorlink/linkrequest.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// The rates Find tries, in the order it tries them: first the rate sensors leave the factory
// with, the one most never change from; then the others from the fastest, so that a probe
// that finds nothing costs least.
inline const QList<int> kFindRates = [] {
    QList<int> others = kSensorBaudRates;
    others.removeAll(kFactoryBaudRate);
    std::sort(others.begin(), others.end(), std::greater<>());
    return QList<int>{kFactoryBaudRate} + others;
}();
inline constexpr int kFirstSweepAddress = 1;
inline constexpr int kLastSweepAddress = 247;

enum class FoundHow { Query, Sweep };

struct FoundSensor {
    QString port; // as the technician named it
    int baud = 0;
    int address = 0;
    FoundHow how = FoundHow::Query;
    // An exception reply to the probe: something answers at this address, but not as a
    // KV4627S answers register 0.
    bool byException = false;
    std::uint8_t exceptionCode = 0; // with byException

    bool operator==(const FoundSensor&) const = default;
};

// How a sensor was found, as one word a script can split off: "query" or "sweep", and for a
// device that answered only with an exception "query-exception-N" or "sweep-exception-N".
QString FoundHowText(const FoundSensor& sensor);

struct FindOptions {
    enum class Sweep {
        // Sweep every rate when none gave a clean reply to the address query, else the rates
        // where devices answered it garbled (several sensors, a second reply after the first).
        WhereUnclear,
        Never, // the window offers the sweep instead
        Only,  // no address query: straight to the sweep
    };
    QList<int> rates = kFindRates;
    Sweep sweep = Sweep::WhereUnclear;
    int firstAddress = kFirstSweepAddress;
    int lastAddress = kLastSweepAddress;
    std::chrono::milliseconds extraWait{0};
};

// One question that the scan asks the line.
struct Probe {
    enum class Kind { AddressQuery, Confirm, Sweep };
    Kind kind = Kind::AddressQuery;
    int baud = 0;
    std::uint8_t address = 0; // the device asked; 250 for the address query

    LinkRequest request() const;
    bool operator==(const Probe&) const = default;
};

// How the line answered a probe: the verdict of the link.
using ProbeAnswer = ReplyVerdict;

// The decisions of Find on one port, free of any port: which probe comes next, and what each
// answer means. For each rate the address query; a clean reply is confirmed with a read of
// register 0 at the address it gave. Where no rate gave a clean reply (silence or garbled
// bytes everywhere) every rate is swept address by address, the garbled ones first. Beside a
// clean reply, a rate is swept whose bytes were framed as replies at that rate but not clean
// (sensors colliding, a second reply after the first); junk of no such frame there is taken
// for the clean sensor read at the wrong rate. A reply or an exception reply to a sweep probe
// is a sensor there. Each CRC error is asked once more; a lost port ends the scan.
class PortScan {
public:
    PortScan(QString port, FindOptions options);

    // The probe to send now; nullopt when the scan is over.
    std::optional<Probe> next() const { return m_next; }
    void answer(const ProbeAnswer& answer);
    bool done() const { return !m_next.has_value(); }

    QList<FoundSensor> found() const { return m_found; }
    bool lineLost() const { return m_lineLost; }
    bool sweeping() const { return m_sweeping; }
    // No rate gave a clean reply to the address query (the sweep's reason).
    bool noCleanReply() const;
    QList<int> garbledRates() const { return m_garbledRates; }
    // The rates the sweep goes through, in its order; empty before it is decided.
    QList<int> sweepRates() const { return m_sweepRates; }
    int probesAnswered() const { return m_answered; }

    // The longest the probes still planned can take, each waiting its full timeout; a sweep
    // that may yet come is counted once it is decided.
    std::chrono::milliseconds remainingTime() const;

private:
    void afterQuery(const Probe& probe, const ProbeAnswer& answer);
    void afterConfirm(const Probe& probe, const ProbeAnswer& answer);
    void afterSweep(const Probe& probe, const ProbeAnswer& answer);
    void nextQuery(int rateIndex);
    void markGarbled(int baud, const ProbeAnswer& answer);
    void beginSweep(const QList<int>& rates);
    void nextSweep(int rateIndex, int address);
    void addFound(const Probe& probe, FoundHow how, const ProbeAnswer& answer);

    QString m_port;
    FindOptions m_options;
    std::optional<Probe> m_next;
    bool m_retried = false; // the current probe is already a repeat after a CRC error
    int m_rateIndex = 0;
    QList<int> m_sweepRates;
    QList<int> m_garbledRates;
    QList<int> m_repliedRates; // garbled, but framed as replies at that rate
    QList<int> m_cleanRates;
    QList<FoundSensor> m_found;
    bool m_lineLost = false;
    bool m_sweeping = false;
    int m_answered = 0;
};

// The full sweep with nothing on the line, every probe waiting its full timeout.
struct SweepTime {
    int probes = 0;
    std::chrono::microseconds floor{};   // the probes' line time plus the sensor's turnaround
    std::chrono::microseconds planned{}; // the probes' timeouts as the link waits them
};
SweepTime FullSweepTime(const FindOptions& options = {});
