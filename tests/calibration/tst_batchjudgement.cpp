// A chamber-load's judgement: the expanded uncertainty and its parts, the two decision rules
// on and around their limits, and the reference instrument that may or may not stand behind
// the certificates. Expected figures were worked out by hand (the sums are in each row's
// comment).

#include "calibration/decisionrule.h"
#include "calibration/referencecheck.h"
#include "calibration/uncertainty.h"

#include <QTest>
#include <cmath>

using namespace Qt::StringLiterals;

// Checks three calculations against tables: the uncertainty budget, the accept and verdict rules,
// and the screening of a reference instrument. Each `_data` method fills a table, and Qt Test runs
// the method of the same name once per row, which fetches the columns by name, makes the call and
// compares. A column's name and type must therefore agree in both methods. Rows share no state.
// The declarations here let the project's own types travel as table columns.
Q_DECLARE_METATYPE(DecisionRule)
Q_DECLARE_METATYPE(Verdict)
Q_DECLARE_METATYPE(ReferenceInstrument)

namespace {

// 1/(2√3), the standard uncertainty of a rectangular distribution per unit of full width.
const double kRect = 1.0 / (2.0 * std::sqrt(3.0));

// Flattens the optional refusal to one string, so a single text column can expect acceptance, the
// reason, and the date or quantity that goes with it.
QString RefusalText(const std::optional<ReferenceRefusal>& refusal) {
    if (!refusal)
        return u"ok"_s;
    const QString quantity =
        refusal->quantity == Quantity::Temperature ? u"temperature"_s : u"humidity"_s;
    switch (refusal->why) {
    case ReferenceRefusal::Why::NoName:
        return u"no name"_s;
    case ReferenceRefusal::Why::NoCertificate:
        return u"no certificate"_s;
    case ReferenceRefusal::Why::NoDueDate:
        return u"no due date"_s;
    case ReferenceRefusal::Why::PastDue:
        // The ISO form does not depend on the locale, so a row can spell out its expected date.
        return u"past due "_s + refusal->due.toString(Qt::ISODate);
    case ReferenceRefusal::Why::NoUncertainty:
        return u"no uncertainty of "_s + quantity;
    }
    // Reached only by a reason outside the cases above. The empty text matches no row's
    // expectation, so such a row fails.
    return {};
}

} // namespace

class TestBatchJudgement : public QObject {
    Q_OBJECT

private slots:
    void uncertainty_data();
    void uncertainty();
    void decision_data();
    void decision();
    void verdict_data();
    void verdict();
    void reference_data();
    void reference();
};

// The first three columns go in, the other four are expected back. The certificate's U is halved
// to a standard uncertainty (0.10 gives 0.05) and the root of the summed squares is doubled again.
// Spread is a full width, hence divided by 2√3; uniformity is a half-width (±), hence divided by
// √3.
void TestBatchJudgement::uncertainty_data() {
    QTest::addColumn<double>("referenceU");
    QTest::addColumn<double>("spread");
    QTest::addColumn<double>("uniformity");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("stability");
    QTest::addColumn<double>("uniformityPart");
    QTest::addColumn<double>("expanded");

    // 0.05² + (0.01/2√3)² + (0.04/2√3)² + (0.05/√3)² = 0.0025 + 0.01/12·0.01 + 0.0016/12
    // + 0.0025/3 = 0.0025 + 0.00000833 + 0.00013333 + 0.00083333 = 0.003475
    QTest::newRow("temperature: U 0.10, spread 0.04, chamber ±0.05")
        << 0.10 << 0.04 << 0.05 << 0.05 << 0.04 * kRect << 0.05 / std::sqrt(3.0)
        << 2.0 * std::sqrt(0.003475);
    // Only the resolution: 2 × 0.01/(2√3) = 0.01/√3 = 0.0057735
    QTest::newRow("nothing but the resolution: 0.0058")
        << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.01 / std::sqrt(3.0);
    // 0.5² + 0.01²/12 + 0.3²/12 + 0.5²/3 = 0.25 + 0.00000833 + 0.0075 + 0.08333333
    // = 0.34084167
    QTest::newRow("humidity: U 1.0, spread 0.3, chamber ±0.5")
        << 1.0 << 0.3 << 0.5 << 0.5 << 0.3 * kRect << 0.5 / std::sqrt(3.0)
        << 2.0 * std::sqrt(0.25 + 0.0001 / 12.0 + 0.0075 + 0.25 / 3.0);
    // The reference alone dominates: 2 × √(0.1² + 0.01²/12) = 2 × √0.01000833 = 0.20008
    QTest::newRow("a steady window, no uniformity given: the reference and the step")
        << 0.20 << 0.0 << 0.0 << 0.10 << 0.0 << 0.0 << 2.0 * std::sqrt(0.01 + 0.0001 / 12.0);
    // Squaring would hide the sign in the expanded figure, so it is the uniformity part, expected
    // as +0.0289, that shows whether the sign was dropped.
    QTest::newRow("a uniformity entered as -0.05 counts as ±0.05")
        << 0.10 << 0.04 << -0.05 << 0.05 << 0.04 * kRect << 0.05 / std::sqrt(3.0)
        << 2.0 * std::sqrt(0.003475);
}

void TestBatchJudgement::uncertainty() {
    QFETCH(double, referenceU);
    QFETCH(double, spread);
    QFETCH(double, uniformity);
    QFETCH(double, reference);
    QFETCH(double, stability);
    QFETCH(double, uniformityPart);
    QFETCH(double, expanded);

    // The three values are matched by position and are all doubles, so swapping two would still
    // compile.
    const UncertaintyBudget budget = ExpandedUncertainty({referenceU, spread, uniformity});
    // An absolute bound, because Qt's fuzzy comparison of doubles is relative and useless against
    // the rows that expect 0. A result that is not a number fails too.
    QCOMPARE_LE(std::fabs(budget.reference - reference), 1e-12);
    // Needs no column: the 0.01 step contributes the same 0.0029 in every row.
    QCOMPARE_LE(std::fabs(budget.resolution - 0.01 * kRect), 1e-12);
    QCOMPARE_LE(std::fabs(budget.stability - stability), 1e-12);
    QCOMPARE_LE(std::fabs(budget.uniformity - uniformityPart), 1e-12);
    QCOMPARE_LE(std::fabs(budget.expanded - expanded), 1e-12);
}

void TestBatchJudgement::decision_data() {
    QTest::addColumn<double>("error");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<double>("uncertainty");
    QTest::addColumn<bool>("simple");
    QTest::addColumn<bool>("guarded");

    QTest::newRow("0.08 of 0.1, U 0.05: simple passes, guard-banded 0.13 fails")
        << 0.08 << 0.1 << 0.05 << true << false;
    QTest::newRow("-0.06 of 0.1, U 0.05: the sign does not help, 0.11 fails guarded")
        << -0.06 << 0.1 << 0.05 << true << false;
    QTest::newRow("0.10 of 0.10: on the limit passes simple")
        << 0.10 << 0.10 << 0.05 << true << false;
    // In doubles 0.10 is exactly twice 0.05, so the limit comes out as exactly 0.05 and the row
    // tests that the limit itself is included.
    QTest::newRow("0.05 + U 0.05 = 0.10: on the guard-banded limit passes")
        << 0.05 << 0.10 << 0.05 << true << true;
    QTest::newRow("0.04 + U 0.05 within 0.1: both pass") << 0.04 << 0.1 << 0.05 << true << true;
    QTest::newRow("0.11 of 0.10: both fail") << 0.11 << 0.10 << 0.0 << false << false;
    // Any slack allowed for rounding at the limit has to stay below 0.0001.
    QTest::newRow("0.1001 of 0.1: a tenth of a step beyond fails")
        << 0.1001 << 0.1 << 0.0 << false << false;
    // The guarded limit is 0.1 - 0.12 = -0.02, below any absolute error. Clamping it to 0 would
    // let an error of 0 pass.
    QTest::newRow("U 0.12 wider than the tolerance: nothing passes guarded, not even 0")
        << 0.0 << 0.1 << 0.12 << true << false;
    // Comparisons with NaN are false, so acceptance must ask whether the error is within the
    // limit; asking whether it is beyond would let NaN through.
    QTest::newRow("error not a number: fails both")
        << std::nan("") << 0.1 << 0.05 << false << false;
}

void TestBatchJudgement::decision() {
    QFETCH(double, error);
    QFETCH(double, tolerance);
    QFETCH(double, uncertainty);
    QFETCH(bool, simple);
    QFETCH(bool, guarded);

    QCOMPARE(Accepts(DecisionRule::SimpleAcceptance, error, tolerance, uncertainty), simple);
    QCOMPARE(Accepts(DecisionRule::GuardBanded, error, tolerance, uncertainty), guarded);
    // The limit is checked apart from the decision: simple acceptance must ignore the uncertainty,
    // and the guarded limit may go negative.
    QCOMPARE(AcceptanceLimit(DecisionRule::SimpleAcceptance, tolerance, uncertainty), tolerance);
    QCOMPARE_LE(std::fabs(AcceptanceLimit(DecisionRule::GuardBanded, tolerance, uncertainty) -
                          (tolerance - uncertainty)),
                1e-12);
}

void TestBatchJudgement::verdict_data() {
    QTest::addColumn<DecisionRule>("rule");
    QTest::addColumn<double>("asFound");
    QTest::addColumn<double>("asLeft");
    QTest::addColumn<double>("uncertainty");
    QTest::addColumn<Verdict>("verdict");

    // Reference 25.00, tolerance 0.10.
    QTest::newRow("simple: 25.08 passes")
        << DecisionRule::SimpleAcceptance << 25.40 << 25.08 << 0.05 << Verdict::Pass;
    // 0.08 off exceeds the guarded limit of 0.05, but the sensor started 0.40 off, so this is Fail
    // and not MovedAway.
    QTest::newRow("guarded: 25.08 + 0.05 fails, closer than 25.40")
        << DecisionRule::GuardBanded << 25.40 << 25.08 << 0.05 << Verdict::Fail;
    QTest::newRow("guarded: 24.96 passes")
        << DecisionRule::GuardBanded << 25.40 << 24.96 << 0.05 << Verdict::Pass;
    // 0.50 off now against 0.30 before: further away than it started.
    QTest::newRow("simple: 24.50 from 25.30 moved away")
        << DecisionRule::SimpleAcceptance << 25.30 << 24.50 << 0.05 << Verdict::MovedAway;
}

void TestBatchJudgement::verdict() {
    QFETCH(DecisionRule, rule);
    QFETCH(double, asFound);
    QFETCH(double, asLeft);
    QFETCH(double, uncertainty);
    QFETCH(Verdict, verdict);

    // The fixed 25.00 and 0.10 are what the rows' figures are worked from; changing either
    // invalidates the table.
    QCOMPARE(JudgeUnderRule(rule, 25.00, asFound, asLeft, 0.10, uncertainty), verdict);
}

void TestBatchJudgement::reference_data() {
    QTest::addColumn<ReferenceInstrument>("instrument");
    QTest::addColumn<bool>("temperature");
    QTest::addColumn<bool>("humidity");
    QTest::addColumn<QString>("result");

    // Valid in every field and due on the very day of the check, so a refusal in a later row comes
    // from what that row changes.
    const ReferenceInstrument good{u"Chamber reference"_s, u"R-1187"_s, u"CAL-2026-0412"_s,
                                   QDate(2026, 12, 18),    0.10,        1.0};
    // Changes a copy, so no row's edit leaks into the next.
    auto with = [&good](auto change) {
        ReferenceInstrument r = good;
        change(r);
        return r;
    };
    // Today is 18 December 2026 in every row.
    QTest::newRow("due today: still valid") << good << true << true << u"ok"_s;
    QTest::newRow("due yesterday: refused with its date")
        << with([](ReferenceInstrument& r) { r.due = QDate(2026, 12, 17); }) << true << true
        << u"past due 2026-12-17"_s;
    QTest::newRow("no name") << with([](ReferenceInstrument& r) { r.name.clear(); }) << true << true
                             << u"no name"_s;
    // Testing for an empty string is not enough; the name has to be trimmed first.
    QTest::newRow("a name of blanks is none")
        << with([](ReferenceInstrument& r) { r.name = u"   "_s; }) << true << true << u"no name"_s;
    QTest::newRow("no certificate number")
        << with([](ReferenceInstrument& r) { r.certificate.clear(); }) << true << true
        << u"no certificate"_s;
    // An invalid date prints as empty text, so it needs a reason of its own rather than "past
    // due".
    QTest::newRow("no due date") << with([](ReferenceInstrument& r) { r.due = QDate(); }) << true
                                 << true << u"no due date"_s;
    QTest::newRow("no temperature uncertainty, temperature asked")
        << with([](ReferenceInstrument& r) { r.temperatureUncertainty = 0.0; }) << true << false
        << u"no uncertainty of temperature"_s;
    // The same instrument as in the row above: a missing uncertainty matters only for a quantity
    // that is asked for.
    QTest::newRow("no temperature uncertainty, only humidity asked")
        << with([](ReferenceInstrument& r) { r.temperatureUncertainty = 0.0; }) << false << true
        << u"ok"_s;
    // NaN is not <= 0 either, so only a test for a value above 0 catches both it and a missing
    // figure.
    QTest::newRow("humidity uncertainty not a number")
        << with([](ReferenceInstrument& r) { r.humidityUncertainty = std::nan(""); }) << true
        << true << u"no uncertainty of humidity"_s;
    // Only one refusal is returned, so with two faults the order of the checks shows; this row
    // pins it.
    QTest::newRow("past due comes before a missing uncertainty")
        << with([](ReferenceInstrument& r) {
               r.due = QDate(2025, 1, 1);
               r.humidityUncertainty = 0.0;
           })
        << true << true << u"past due 2025-01-01"_s;
}

void TestBatchJudgement::reference() {
    QFETCH(ReferenceInstrument, instrument);
    QFETCH(bool, temperature);
    QFETCH(bool, humidity);
    QFETCH(QString, result);

    // The day is passed in rather than read from the clock, so the rows hold whenever the test
    // runs.
    QCOMPARE(RefusalText(CheckReference(instrument, QDate(2026, 12, 18), temperature, humidity)),
             result);
}

// No application object is created, as nothing here needs an event loop. The moc include must
// follow because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestBatchJudgement)
#include "tst_batchjudgement.moc"
