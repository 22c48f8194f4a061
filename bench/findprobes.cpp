/*
 * Plays PortScan's search against a pretend sensor that answers at one rate only, and adds up what
 * the probes cost. Each probe is costed, then answered, and that answer decides what the scan
 * offers next, until it has a find or runs out of probes. WorstRateForFind repeats this for each
 * rate in kFindRates.
 */
#include "bench/findprobes.h"

#include "finding/portscan.h"
#include "sensorlink/linetiming.h"

using namespace Qt::StringLiterals;

namespace {

constexpr std::uint8_t kSensorAddress = 7;

} // namespace

FindProbes ProbesToFind(int baud) {
    FindProbes plan;
    plan.baud = baud;
    PortScan scan(QStringLiteral("line"), FindOptions{});
    while (scan.next() && scan.found().isEmpty()) {
        const Probe probe = *scan.next();
        const LinkRequest request = probe.request();
        const ReplyBudget budget =
            ReplyBudgetFor(probe.baud, request.bytes.size(), request.replySize);
        plan.line += budget.line;
        plan.lineAndTurnaround += budget.floor();
        plan.planned += budget.total();
        const bool answers = probe.baud == baud;
        const QString kind = probe.kind == Probe::Kind::AddressQuery ? u"query"_s : u"read"_s;
        plan.probes.append(
            u"%1 %2%3"_s.arg(kind).arg(probe.baud).arg(answers ? QString() : u" (silent)"_s));
        // For a silent rate the answer goes back just as constructed.
        ProbeAnswer answer;
        if (answers) {
            answer.outcome = Outcome::Ok;
            answer.address = kSensorAddress;
        }
        scan.answer(answer);
    }
    return plan;
}

FindProbes WorstRateForFind() {
    FindProbes worst;
    for (const int baud : kFindRates) {
        FindProbes plan = ProbesToFind(baud);
        // Strictly greater, so of two equally slow rates the earlier one in kFindRates is kept.
        if (plan.planned > worst.planned)
            worst = std::move(plan);
    }
    return worst;
}
