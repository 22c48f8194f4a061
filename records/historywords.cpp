/*
 * Translates enumerators to fixed words and back, with one table per enum and two shared lookups
 * that search it from the front. Both directions use the same table, so a word written from it can
 * also be read back. HistoryStore keeps these words in its rows: altering one here would make rows
 * already saved read as a default or as no value.
 */
#include "records/historywords.h"

#include <array>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// A value missing from its table gives a null string, which Qt SQL binds as NULL, so a new
// enumerator needs its entry below.
template <typename E, std::size_t N>
QString WordOf(const std::array<std::pair<E, const char16_t*>, N>& table, E value) {
    for (const auto& [e, word] : table)
        if (e == value)
            return QString::fromUtf16(word);
    return {};
}

// The match is exact, case included: "Pass" does not find "pass". What an unknown word means is
// left to the caller.
template <typename E, std::size_t N>
std::optional<E> ValueOf(const std::array<std::pair<E, const char16_t*>, N>& table,
                         const QString& word) {
    for (const auto& [e, w] : table)
        if (word == QString::fromUtf16(w))
            return e;
    return std::nullopt;
}

// The stated size must equal the number of entries. Too many do not compile, but too few do,
// leaving an entry without a word.
constexpr std::array<std::pair<Quantity, const char16_t*>, 2> kQuantities{{
    {Quantity::Temperature, u"temperature"},
    {Quantity::Humidity, u"humidity"},
}};
constexpr std::array<std::pair<Verdict, const char16_t*>, 3> kVerdicts{{
    {Verdict::Pass, u"pass"},
    {Verdict::Fail, u"fail"},
    {Verdict::MovedAway, u"moved away"},
}};
constexpr std::array<std::pair<WriteFate, const char16_t*>, 5> kFates{{
    {WriteFate::NotSent, u"not sent"},
    {WriteFate::SentUnconfirmed, u"unconfirmed"},
    {WriteFate::ReadBackEqual, u"verified"},
    {WriteFate::ReadBackDifferent, u"read back different"},
    {WriteFate::ReadBackFailed, u"read-back failed"},
}};
constexpr std::array<std::pair<RunOutcome, const char16_t*>, 4> kOutcomes{{
    {RunOutcome::Judged, u"judged"},
    {RunOutcome::Partial, u"partial"},
    {RunOutcome::Cancelled, u"cancelled"},
    {RunOutcome::Failed, u"failed"},
}};
constexpr std::array<std::pair<RunStop, const char16_t*>, 4> kStops{{
    {RunStop::None, u""},
    {RunStop::Technician, u"technician"},
    {RunStop::Write, u"write"},
    {RunStop::WatchLost, u"watch lost"},
}};
constexpr std::array<std::pair<BatchSensorState, const char16_t*>, 4> kStates{{
    {BatchSensorState::Calibrated, u"calibrated"},
    {BatchSensorState::MustBeAlone, u"must be alone"},
    {BatchSensorState::NoReply, u"no reply"},
    {BatchSensorState::NotCalibrated, u"not calibrated"},
}};
constexpr std::array<std::pair<DecisionRule, const char16_t*>, 2> kRules{{
    {DecisionRule::SimpleAcceptance, u"simple acceptance"},
    {DecisionRule::GuardBanded, u"guard-banded"},
}};

} // namespace

namespace HistoryWords {

QString quantity(Quantity q) {
    return WordOf(kQuantities, q);
}
// No default here: the loader skips a row whose quantity it cannot name.
std::optional<Quantity> quantity(const QString& word) {
    return ValueOf(kQuantities, word);
}
QString verdict(Verdict v) {
    return WordOf(kVerdicts, v);
}
std::optional<Verdict> verdict(const QString& word) {
    return ValueOf(kVerdicts, word);
}
QString fate(WriteFate f) {
    return WordOf(kFates, f);
}
// An unknown word falls back to the value that claims least, so it does not pass for a confirmed
// write.
WriteFate fate(const QString& word) {
    return ValueOf(kFates, word).value_or(WriteFate::NotSent);
}
QString outcome(RunOutcome o) {
    return WordOf(kOutcomes, o);
}
// Falls back to Failed so that an unknown word is not taken for a judged run.
RunOutcome outcome(const QString& word) {
    return ValueOf(kOutcomes, word).value_or(RunOutcome::Failed);
}
QString stop(RunStop s) {
    return WordOf(kStops, s);
}
RunStop stop(const QString& word) {
    return ValueOf(kStops, word).value_or(RunStop::None);
}
QString state(BatchSensorState s) {
    return WordOf(kStates, s);
}
BatchSensorState state(const QString& word) {
    return ValueOf(kStates, word).value_or(BatchSensorState::NotCalibrated);
}
QString rule(DecisionRule r) {
    return WordOf(kRules, r);
}
DecisionRule rule(const QString& word) {
    return ValueOf(kRules, word).value_or(DecisionRule::SimpleAcceptance);
}

} // namespace HistoryWords
