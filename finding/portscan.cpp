/*
 * Decides which probe a port is asked next, without touching the port. m_next holds the current
 * probe; answer() passes the verdict to the handler for that probe's kind, which puts the
 * following probe into m_next or clears it to end the scan. Queries walk the rates through
 * nextQuery, and after the last rate it either stops or begins a sweep, which walks the addresses
 * within each rate. The rate lists filled on the way (clean, garbled, replied) settle that choice
 * and the sweep's order.
 */
#include "finding/portscan.h"

#include "codec/requests.h"
#include "sensorlink/linetiming.h"

#include <utility>

namespace {

std::chrono::microseconds ProbeTimeout(const Probe& probe, std::chrono::milliseconds extraWait) {
    const LinkRequest request = probe.request();
    return ReplyBudgetFor(probe.baud, request.bytes.size(), request.replySize, extraWait).total();
}

// Rounds up, so the estimate is not short of the sum: 2000 us gives 2 ms, 2001 us gives 3 ms.
std::chrono::milliseconds Milliseconds(std::chrono::microseconds us) {
    return std::chrono::milliseconds{(us.count() + 999) / 1000};
}

} // namespace

QString FoundHowText(const FoundSensor& sensor) {
    QString text =
        sensor.how == FoundHow::Query ? QStringLiteral("query") : QStringLiteral("sweep");
    if (sensor.byException)
        text += QStringLiteral("-exception-%1").arg(sensor.exceptionCode);
    return text;
}

LinkRequest Probe::request() const {
    return kind == Kind::AddressQuery ? AddressQueryRequest() : ProbeRequest(address);
}

PortScan::PortScan(QString port, FindOptions options)
    : m_port(std::move(port)), m_options(std::move(options)) {
    // No rates leaves m_next empty: the scan is done before it began.
    if (m_options.rates.isEmpty())
        return;
    if (m_options.sweep == FindOptions::Sweep::Only)
        beginSweep(m_options.rates);
    else
        nextQuery(0);
}

bool PortScan::noCleanReply() const {
    return m_cleanRates.isEmpty();
}

void PortScan::answer(const ProbeAnswer& answer) {
    if (!m_next)
        return;
    ++m_answered;
    // A copy, because the handlers overwrite m_next while still reading the probe they were given.
    const Probe probe = *m_next;
    if (answer.outcome == Outcome::PortLost || answer.outcome == Outcome::Cancelled) {
        m_lineLost = answer.outcome == Outcome::PortLost;
        m_next.reset();
        return;
    }
    // One CRC error may be a burst of noise on the line: the same probe once more.
    if (answer.outcome == Outcome::CrcError && !m_retried) {
        // m_next stays as it is, so next() offers the same probe again. A second CRC error in a
        // row goes on to the handler as the probe's answer.
        m_retried = true;
        return;
    }
    m_retried = false;
    switch (probe.kind) {
    case Probe::Kind::AddressQuery:
        afterQuery(probe, answer);
        break;
    case Probe::Kind::Confirm:
        afterConfirm(probe, answer);
        break;
    case Probe::Kind::Sweep:
        afterSweep(probe, answer);
        break;
    }
}

void PortScan::afterQuery(const Probe& probe, const ProbeAnswer& answer) {
    if (answer.outcome == Outcome::Ok && answer.address) {
        // m_rateIndex does not move for the confirming read, so afterConfirm goes on with the rate
        // after this one. A good reply that holds no address falls through and counts as garbled.
        m_next = Probe{Probe::Kind::Confirm, probe.baud, *answer.address};
        return;
    }
    // Anything but silence says something is on the line at this rate: several sensors at
    // once or one after the other, another framing, a device that is no KV4627S.
    if (answer.outcome != Outcome::NoReply)
        markGarbled(probe.baud, answer);
    nextQuery(m_rateIndex + 1);
}

void PortScan::afterConfirm(const Probe& probe, const ProbeAnswer& answer) {
    // A rate becomes clean here and not at the query, whose reply alone proves too little. An
    // exception counts as well, since a device framed it properly. Silence leaves the rate neither
    // clean nor garbled.
    if (answer.outcome == Outcome::Ok || answer.outcome == Outcome::Exception) {
        m_cleanRates.append(probe.baud);
        addFound(probe, FoundHow::Query, answer);
    } else if (answer.outcome != Outcome::NoReply) {
        markGarbled(probe.baud, answer);
    }
    nextQuery(m_rateIndex + 1);
}

void PortScan::afterSweep(const Probe& probe, const ProbeAnswer& answer) {
    // Garbled bytes or silence at a swept address add no sensor, and the sweep moves on.
    if (answer.outcome == Outcome::Ok || answer.outcome == Outcome::Exception)
        addFound(probe, FoundHow::Sweep, answer);
    nextSweep(m_rateIndex, probe.address + 1);
}

void PortScan::nextQuery(int rateIndex) {
    m_rateIndex = rateIndex;
    if (rateIndex < m_options.rates.size()) {
        m_next = Probe{Probe::Kind::AddressQuery, m_options.rates[rateIndex], kConfigAddress};
        return;
    }
    // Take rates 9600, 4800 and 2400. If 9600 was clean and 4800 gave garbled bytes framed as a
    // reply, 4800 alone is swept; if 4800 gave mere junk, the scan ends; if none was clean, all
    // three are swept.
    if (m_options.sweep != FindOptions::Sweep::WhereUnclear)
        m_next.reset();
    else if (m_cleanRates.isEmpty())
        beginSweep(m_options.rates);
    else if (!m_repliedRates.isEmpty())
        beginSweep(m_repliedRates); // a clean reply elsewhere tells nothing of these
    else
        m_next.reset();
}

void PortScan::markGarbled(int baud, const ProbeAnswer& answer) {
    if (!m_garbledRates.contains(baud))
        m_garbledRates.append(baud);
    // Bytes framed as a reply come from devices at this rate. Junk that is not is most often
    // the sensor that answered cleanly at its own rate, read at this one: with a clean reply
    // elsewhere, such a rate is not swept.
    if (answer.framedAsReply && !m_repliedRates.contains(baud))
        m_repliedRates.append(baud);
}

// The rates given: those that answered with garbled bytes first, something is there.
void PortScan::beginSweep(const QList<int>& rates) {
    m_sweepRates.clear();
    // Rates 9600, 4800, 2400 with 2400 garbled are swept as 2400, 9600, 4800. A garbled rate
    // outside the given list stays out, and a rate listed twice is swept once.
    for (const int rate : std::as_const(m_garbledRates))
        if (rates.contains(rate))
            m_sweepRates.append(rate);
    for (const int rate : rates)
        if (!m_sweepRates.contains(rate))
            m_sweepRates.append(rate);
    m_sweeping = true;
    nextSweep(0, m_options.firstAddress);
}

void PortScan::nextSweep(int rateIndex, int address) {
    // Past the last address the sweep carries over to the next rate: after 247 comes 248, which
    // becomes address 1 one rate further on. The address is an int so that 255 + 1 does not wrap
    // to 0.
    if (address > m_options.lastAddress) {
        ++rateIndex;
        address = m_options.firstAddress;
    }
    m_rateIndex = rateIndex;
    // The address is tested again after the carry because a first address above the last one would
    // otherwise yield a probe outside the range.
    if (rateIndex >= m_sweepRates.size() || address > m_options.lastAddress) {
        m_next.reset();
        return;
    }
    m_next = Probe{Probe::Kind::Sweep, m_sweepRates[rateIndex], static_cast<std::uint8_t>(address)};
}

void PortScan::addFound(const Probe& probe, FoundHow how, const ProbeAnswer& answer) {
    // Once at each rate and address: a sensor found by the query may be met again in a sweep.
    for (const FoundSensor& known : std::as_const(m_found))
        if (known.baud == probe.baud && known.address == probe.address)
            return;
    FoundSensor sensor{m_port, probe.baud, probe.address, how};
    // The exception code is kept with the sensor, so that a device of another kind can be told
    // from one that read register 0 properly.
    if (answer.outcome == Outcome::Exception) {
        sensor.byException = true;
        sensor.exceptionCode = answer.exceptionCode.value_or(0);
    }
    m_found.append(sensor);
}

std::chrono::milliseconds PortScan::remainingTime() const {
    if (!m_next)
        return {};
    std::chrono::microseconds total{};
    const auto extra = m_options.extraWait;
    if (m_next->kind == Probe::Kind::Sweep) {
        const int perRate = m_options.lastAddress - m_options.firstAddress + 1;
        // The current probe counts as still to come: at address 240 of 1 to 247 that makes 247 -
        // 240 + 1 = 8 probes at this rate, plus 247 for each rate after it.
        total += (m_options.lastAddress - m_next->address + 1) * ProbeTimeout(*m_next, extra);
        for (int i = m_rateIndex + 1; i < m_sweepRates.size(); ++i)
            total += perRate * ProbeTimeout(Probe{Probe::Kind::Sweep, m_sweepRates[i], 1}, extra);
        return Milliseconds(total);
    }
    // The current probe, be it query or confirming read, and one query for each later rate.
    // Confirming reads that those queries may bring are not counted.
    total += ProbeTimeout(*m_next, extra);
    for (int i = m_rateIndex + 1; i < m_options.rates.size(); ++i)
        total += ProbeTimeout(Probe{Probe::Kind::AddressQuery, m_options.rates[i], kConfigAddress},
                              extra);
    return Milliseconds(total);
}

SweepTime FullSweepTime(const FindOptions& options) {
    SweepTime time;
    for (const int rate : options.rates) {
        // An int counter, since a byte could not get past a last address of 255 and the loop would
        // not end.
        for (int address = options.firstAddress; address <= options.lastAddress; ++address) {
            const Probe probe{Probe::Kind::Sweep, rate, static_cast<std::uint8_t>(address)};
            const LinkRequest request = probe.request();
            const ReplyBudget budget =
                ReplyBudgetFor(rate, request.bytes.size(), request.replySize, options.extraWait);
            time.floor += budget.floor();
            time.planned += budget.total();
            ++time.probes;
        }
    }
    return time;
}
