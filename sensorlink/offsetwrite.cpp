/*
 * Runs an offset write as a chain of exchanges on a shared line, each started from the end of the
 * one before. start() sends the first request, and onFinished() hands each result to the handler
 * of the current step, which sends the next request or ends the run. The handlers gather what they
 * learn in m_result, which goes out with finished(). Runs that stop before the write leaves end
 * through hold(); later ones call end() directly.
 */
#include "sensorlink/offsetwrite.h"

#include "sensorlink/exchangeline.h"

std::optional<int> OffsetWriteResult::offsetNow() const {
    if (!readBack)
        return std::nullopt;
    // Empty unless the read-back came in clean, as onReadBack stores a reading only for the
    // outcome Ok.
    return quantity == Quantity::Temperature ? readBack->temperatureOffset
                                             : readBack->humidityOffset;
}

QString OffsetWriteResult::detail() const {
    const QString exchange = outcome ? OutcomeText(*outcome, exceptionCode) : QString();
    // A reason for holding the write back comes first; with None the fate decides, and outcome
    // then belongs to the write or the read-back.
    switch (held) {
    case Held::BadValue:
        return QStringLiteral("offset does not fit the register");
    case Held::PortClosed:
        return QStringLiteral("port not open");
    case Held::PortBusy:
        return QStringLiteral("port busy");
    case Held::QueryNotClean:
        return QStringLiteral("address query: %1").arg(exchange);
    case Held::OtherSensor:
        return QStringLiteral("address query answered by %1").arg(int{answeredBy.value_or(0)});
    case Held::Cancelled:
        return QStringLiteral("cancelled before the write left");
    case Held::None:
        break;
    }
    switch (fate) {
    case WriteFate::SentUnconfirmed:
        return QStringLiteral("write: %1").arg(exchange);
    case WriteFate::ReadBackFailed:
        return QStringLiteral("read-back: %1").arg(exchange);
    case WriteFate::ReadBackDifferent:
    case WriteFate::ReadBackEqual:
    case WriteFate::NotSent:
        break;
    }
    return {};
}

OffsetWrite::OffsetWrite(ExchangeLine* line, QObject* parent) : QObject(parent), m_line(line) {
    connect(m_line, &ExchangeLine::finished, this, &OffsetWrite::onFinished);
}

void OffsetWrite::start(std::uint8_t address, Quantity quantity, int hundredths, Route route) {
    // A start during a run is dropped without a signal, and the run under way goes on.
    if (running())
        return;
    m_address = address;
    m_route = route;
    m_result = {};
    m_result.quantity = quantity;
    m_result.meant = hundredths;
    m_confirmed = false;
    // Checked before anything is sent, because later steps dereference writeRequest() unchecked;
    // its inputs stay fixed for the run. An offset of 40000 hundredths ends here, and finished()
    // is then emitted from within start().
    if (!writeRequest()) {
        hold(OffsetWriteResult::Held::BadValue);
        return;
    }
    // Asked only after a failed send, to tell a closed port from a busy one.
    const auto held = [this] {
        return m_line->isOpen() ? OffsetWriteResult::Held::PortBusy
                                : OffsetWriteResult::Held::PortClosed;
    };
    if (route == Route::OwnAddress) {
        // Only this sensor answers its own address: no query first, the write itself goes.
        m_step = Step::Write;
        if (!send(*writeRequest())) {
            hold(held());
            return;
        }
        emit writeSent();
        return;
    }
    m_step = Step::Query;
    if (!send(AddressQueryRequest()))
        hold(held());
}

// Built anew at each call from the run's route, address, quantity and offset; nullopt when the
// offset does not fit.
std::optional<LinkRequest> OffsetWrite::writeRequest() const {
    return m_route == Route::OwnAddress
               ? OwnOffsetWriteRequest(m_address, m_result.quantity, m_result.meant)
               : OffsetWriteRequest(m_result.quantity, m_result.meant);
}

bool OffsetWrite::cancel() {
    if (writeOnLine())
        return false;
    if (!running())
        return true;
    // The line reports the cancelled exchange, and onFinished ends the write.
    if (m_line->busy())
        m_line->cancel();
    // If the line reported the cancellation during the call above, onFinished has already ended
    // the run; the test keeps finished() from going out twice.
    if (running())
        hold(OffsetWriteResult::Held::Cancelled);
    return true;
}

bool OffsetWrite::send(const LinkRequest& request) {
    // Kept before the line starts, since onFinished compares each result's request with it to
    // recognise this run's own exchanges.
    m_sent = request.bytes;
    return m_line->start(request);
}

void OffsetWrite::onFinished(const ExchangeResult& result) {
    // A write started from a slot of another exchange's end (a poll's reading that made the
    // sensor stable) hears that exchange's end too: it is not an answer to this write.
    if (!running() || result.request.bytes != m_sent)
        return;
    switch (m_step) {
    case Step::Query:
        onQueryAnswered(result);
        return;
    case Step::Write:
        onWriteAnswered(result);
        return;
    case Step::ReadBack:
        onReadBack(result);
        return;
    case Step::Idle:
        return;
    }
}

void OffsetWrite::onQueryAnswered(const ExchangeResult& result) {
    const Outcome outcome = result.verdict.outcome;
    if (outcome == Outcome::Cancelled) {
        hold(OffsetWriteResult::Held::Cancelled);
        return;
    }
    if (outcome != Outcome::Ok) {
        hold(OffsetWriteResult::Held::QueryNotClean, &result.verdict);
        return;
    }
    // The write to 250 reaches whichever sensor is on the line, so the query must have been
    // answered by the one meant.
    if (result.verdict.address != m_address) {
        m_result.answeredBy = result.verdict.address;
        hold(OffsetWriteResult::Held::OtherSensor, &result.verdict);
        return;
    }
    m_step = Step::Write;
    if (!send(*writeRequest())) {
        m_step = Step::Query;
        hold(OffsetWriteResult::Held::PortClosed);
        return;
    }
    emit writeSent();
}

void OffsetWrite::onWriteAnswered(const ExchangeResult& result) {
    const Outcome outcome = result.verdict.outcome;
    // On the 250 route the request names no reply address, so JudgeReply accepts an echo from any
    // sensor; the comparison here ties it to the one meant.
    m_confirmed = outcome == Outcome::Ok && result.verdict.address == m_address;
    if (!m_confirmed) {
        // This fate and outcome are final: onReadBack adds the reading but leaves them alone, so
        // detail() still names the write's failure.
        m_result.fate = WriteFate::SentUnconfirmed;
        m_result.outcome = outcome;
        m_result.exceptionCode = result.verdict.exceptionCode;
    }
    // Whatever the write's reply, the read-back tells what the sensor holds now.
    m_step = Step::ReadBack;
    // A read that cannot start brings no finished() from the line, so the run must end here. An
    // unconfirmed write keeps its own outcome.
    if (!send(ReadingRequest(m_address))) {
        if (m_confirmed) {
            m_result.fate = WriteFate::ReadBackFailed;
            m_result.outcome = Outcome::PortLost;
        }
        end();
    }
}

void OffsetWrite::onReadBack(const ExchangeResult& result) {
    const Outcome outcome = result.verdict.outcome;
    m_result.readBack = outcome == Outcome::Ok ? ReadingFromReply(result.reply) : std::nullopt;
    // The reading is stored by now, so offsetNow() works for an unconfirmed write too.
    if (!m_confirmed) {
        end();
        return;
    }
    // For a confirmed write the read-back decides: with 50 meant, a register holding 50 gives
    // ReadBackEqual and one holding 30 gives ReadBackDifferent.
    m_result.outcome = outcome;
    m_result.exceptionCode = result.verdict.exceptionCode;
    if (!m_result.readBack)
        m_result.fate = WriteFate::ReadBackFailed;
    else if (m_result.offsetNow() != m_result.meant)
        m_result.fate = WriteFate::ReadBackDifferent;
    else
        m_result.fate = WriteFate::ReadBackEqual;
    end();
}

void OffsetWrite::hold(OffsetWriteResult::Held held, const ReplyVerdict* verdict) {
    m_result.fate = WriteFate::NotSent;
    m_result.held = held;
    // Without a verdict the outcome stays empty, as for a bad value or a busy port, where no
    // exchange decided.
    if (verdict) {
        m_result.outcome = verdict->outcome;
        m_result.exceptionCode = verdict->exceptionCode;
    }
    end();
}

void OffsetWrite::end() {
    // Set before the signal, so that slots of finished() find running() false.
    m_step = Step::Idle;
    emit finished(m_result);
}
