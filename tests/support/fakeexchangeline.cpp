/*
 * Answers requests from scripted replies. start() records the frame, then either parks the request
 * in m_held or passes it to answer(), which queues finished(); release() answers a parked request
 * later, and cancel() ends it at once.
 */
#include "tests/support/fakeexchangeline.h"

void FakeExchangeLine::script(const QByteArray& prefix, const QList<QByteArray>& replies) {
    m_scripts.append({prefix, replies});
}

bool FakeExchangeLine::start(const LinkRequest& request) {
    if (!m_open || m_held)
        return false;
    sent.append(request.bytes);
    if (m_holdPrefix && request.bytes.startsWith(*m_holdPrefix)) {
        m_holdPrefix.reset();
        m_held = request;
        return true;
    }
    answer(request);
    return true;
}

void FakeExchangeLine::release() {
    if (!m_held)
        return;
    const LinkRequest request = *std::exchange(m_held, std::nullopt);
    answer(request);
}

void FakeExchangeLine::cancel() {
    if (!m_held)
        return;
    ExchangeResult result;
    // Cleared before the signal, so a slot on finished() can already start the next request.
    result.request = *std::exchange(m_held, std::nullopt);
    result.verdict.outcome = Outcome::Cancelled;
    emit finished(result);
}

void FakeExchangeLine::answer(const LinkRequest& request) {
    QByteArray reply;
    for (auto& [prefix, replies] : m_scripts) {
        // A used-up script is passed over, so a later one with a matching prefix takes its turn;
        // with none left the reply stays empty.
        if (request.bytes.startsWith(prefix) && !replies.isEmpty()) {
            reply = replies.takeFirst();
            break;
        }
    }
    ExchangeResult result;
    result.request = request;
    result.reply = reply;
    result.verdict = JudgeReply(request, reply);
    // The real link ends an exchange from its event loop, never inside start().
    QMetaObject::invokeMethod(
        this, [this, result] { emit finished(result); }, Qt::QueuedConnection);
}
