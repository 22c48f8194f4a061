#include "sensorlink/offsetwrite.h"

#include "sensorlink/sensorlink.h"

OffsetWrite::OffsetWrite(SensorLink* link, QObject* parent) : QObject(parent), m_link(link) {
    connect(m_link, &SensorLink::finished, this, &OffsetWrite::onFinished);
}

void OffsetWrite::start(std::uint8_t address, int k, int hundredths) {
    if (running())
        return;
    m_address = address;
    m_k = k;
    m_hundredths = hundredths;
    if (!OffsetWriteRequest(k, hundredths)) {
        end(OffsetWriteResult::Status::BadValue,
            QStringLiteral("the offset %1 does not fit the sensor's register").arg(hundredths));
        return;
    }
    m_step = Step::Query;
    if (!send(AddressQueryRequest()))
        end(OffsetWriteResult::Status::Refused, m_link->isOpen()
                                                    ? QStringLiteral("the port is busy")
                                                    : QStringLiteral("the port is not open"));
}

void OffsetWrite::cancel() {
    if (!running())
        return;
    // The link reports the cancelled exchange, and onFinished ends the write.
    if (m_link->busy())
        m_link->cancel();
    else
        end(OffsetWriteResult::Status::Cancelled, QStringLiteral("cancelled"));
}

bool OffsetWrite::send(const LinkRequest& request) {
    m_sent = request.bytes;
    return m_link->start(request);
}

void OffsetWrite::onFinished(const ExchangeResult& result) {
    // A write started from a slot of another exchange's end (a poll's reading that made the
    // sensor stable) hears that exchange's end too: it is not an answer to this write.
    if (!running() || result.request.bytes != m_sent)
        return;
    const Outcome outcome = result.verdict.outcome;
    if (outcome == Outcome::PortLost) {
        end(OffsetWriteResult::Status::PortLost,
            m_step == Step::Write
                ? QStringLiteral(
                      "the port vanished during the write; whether it was taken is unknown")
                : QStringLiteral("the port vanished"));
        return;
    }
    if (outcome == Outcome::Cancelled) {
        end(OffsetWriteResult::Status::Cancelled, QStringLiteral("cancelled"));
        return;
    }
    switch (m_step) {
    case Step::Query:
        if (outcome != Outcome::Ok) {
            end(OffsetWriteResult::Status::Refused,
                QStringLiteral("the address query got %1, not one clean reply: a write to 250 "
                               "would reach every sensor on the line")
                    .arg(OutcomeText(outcome, result.verdict.exceptionCode)));
            return;
        }
        if (result.verdict.address != m_address) {
            end(OffsetWriteResult::Status::Refused,
                QStringLiteral("the address query was answered by the sensor at %1, not %2")
                    .arg(int{result.verdict.address.value_or(0)})
                    .arg(int{m_address}));
            return;
        }
        m_step = Step::Write;
        if (!send(*OffsetWriteRequest(m_k, m_hundredths)))
            end(OffsetWriteResult::Status::Refused, QStringLiteral("the port is not open"));
        return;
    case Step::Write:
        if (outcome != Outcome::Ok || result.verdict.address != m_address) {
            end(OffsetWriteResult::Status::WriteUnconfirmed,
                QStringLiteral("the write got %1; it may or may not have been taken")
                    .arg(OutcomeText(outcome, result.verdict.exceptionCode)));
            return;
        }
        m_step = Step::ReadBack;
        if (!send(ReadingRequest(m_address)))
            end(OffsetWriteResult::Status::ReadBackFailed, QStringLiteral("the port is not open"));
        return;
    case Step::ReadBack: {
        const auto reading = outcome == Outcome::Ok ? ReadingFromReply(result.reply) : std::nullopt;
        if (!reading) {
            end(OffsetWriteResult::Status::ReadBackFailed,
                QStringLiteral("the read-back got %1")
                    .arg(OutcomeText(outcome, result.verdict.exceptionCode)));
            return;
        }
        const int readBack = m_k == 0 ? reading->temperatureOffset : reading->humidityOffset;
        if (readBack != m_hundredths) {
            end(OffsetWriteResult::Status::ReadBackDiffers,
                QStringLiteral("wrote %1, read back %2")
                    .arg(HundredthsText(m_hundredths), HundredthsText(readBack)),
                reading);
            return;
        }
        end(OffsetWriteResult::Status::Verified,
            QStringLiteral("wrote %1, read back the same").arg(HundredthsText(m_hundredths)),
            reading);
        return;
    }
    case Step::Idle:
        return;
    }
}

void OffsetWrite::end(OffsetWriteResult::Status status, const QString& message,
                      std::optional<SensorReading> readBack) {
    m_step = Step::Idle;
    OffsetWriteResult result;
    result.status = status;
    result.message = message;
    result.readBack = readBack;
    emit finished(result);
}
