/*
 * Builds a finished-looking BatchRecord from constants, with no hardware, clock or random input,
 * so two calls with the same step give the same data. Load fills the run's header fields first,
 * then goes through the sensors and both quantities, taking the uncertainties from Budget and the
 * temperature and humidity curves from Approach. Later steps add to earlier ones: what belongs to
 * a step not yet reached keeps its default, while the as-found values and meant offsets are the
 * same at every step.
 */
#pragma once

// A chamber-load of three sensors as the batch calibration leaves it at each of its steps:
// 1 as-found taken, 2 offsets written and read back, 3 as-left judged. Sensor 2 did not take
// the write at its own address and is left for the single-sensor path.

#include "calibration/batchrecord.h"

#include <QTimeZone>
#include <cmath>

namespace batchfixture {

// Turns stated figures into standard uncertainties: an expanded one (k = 2) is halved, a full
// width is divided by √12, a half-width by √3. They add as squares, and the root is doubled again.
// Budget(0.10, 0.03, 0.05) gives 0.05, 0.0029, 0.0087 and 0.0289, so expanded is about 0.117.
inline UncertaintyBudget Budget(double reference, double stability, double uniformity) {
    UncertaintyBudget b;
    b.reference = reference / 2.0;
    b.resolution = 0.01 / std::sqrt(12.0);
    b.stability = stability / std::sqrt(12.0);
    b.uniformity = uniformity / std::sqrt(3.0);
    b.expanded = 2.0 * std::sqrt(b.reference * b.reference + b.resolution * b.resolution +
                                 b.stability * b.stability + b.uniformity * b.uniformity);
    return b;
}

// A first-order approach from start to final with time constant tau, one reading a minute.
inline QList<QPointF> Approach(double start, double final, double tau, double minutes,
                               double from = 0.0) {
    QList<QPointF> points;
    // Both ends count: 60 minutes give 61 points. Whole minutes are exact in a double, so rounding
    // cannot drop the last one.
    for (double t = from; t <= from + minutes; t += 1.0)
        points << QPointF(t, final - (final - start) * std::exp(-(t - from) / tau));
    return points;
}

// The step is tested with >= 2 and >= 3, so anything below 2 acts as 1 and anything above 3 as 3.
inline BatchRecord Load(int step) {
    // A fixed +08:00 offset keeps the times independent of the machine's own zone.
    const QTimeZone zone(8 * 3600);
    BatchRecord r;
    r.batchNumber = QStringLiteral("20261218-01");
    r.started = QDateTime(QDate(2026, 12, 18), QTime(9, 0, 0, 125), zone);
    r.finished = step >= 3 ? QDateTime(QDate(2026, 12, 18), QTime(11, 30), zone) : QDateTime();
    r.port = QStringLiteral("/dev/ttyUSB0");
    r.baud = 9600;
    r.reference = {QStringLiteral("Chilled-mirror hygrometer"),
                   QStringLiteral("SN 4711"),
                   QStringLiteral("CNAS-2026-0815"),
                   QDate(2027, 6, 30),
                   0.10,
                   0.80};
    // The comma and quotes in the name force a CSV writer to quote the field and double the
    // quotes.
    r.lab = {QStringLiteral("Lab of Example, \"North\" site"),
             QStringLiteral("12 Meter Road, Suzhou"), QStringLiteral("Customer Ltd."),
             QStringLiteral("Li Wei"), QStringLiteral("Zhang Min")};
    r.room = {21.5, 45.0, QStringLiteral("entered")};
    r.temperatureTolerance = 0.20;
    r.humidityTolerance = 1.50;
    r.chamberUniformityTemperature = 0.05;
    r.chamberUniformityHumidity = 0.50;
    r.rule = DecisionRule::GuardBanded;
    r.outcome = step >= 3 ? RunOutcome::Judged : RunOutcome::Partial;

    // The addresses 3 to 5 differ from the places 1 to 3, so mixing up the two shows.
    const struct {
        const char* tag;
        int address;
        double foundT, foundH, tau;
    } sensors[] = {{"T-01", 3, 25.31, 51.20, 12.0},
                   {"T-02, spare", 4, 24.80, 49.10, 20.0},
                   {"T-03", 5, 25.12, 50.60, 8.0}};
    int place = 0;
    for (const auto& fixture : sensors) {
        ++place;
        BatchSensor s;
        s.tag = QString::fromUtf8(fixture.tag);
        s.address = fixture.address;
        const bool refuses = place == 2;
        for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
            BatchQuantity b;
            CalibratedQuantity& c = b.calibrated;
            const bool t = q == Quantity::Temperature;
            c.reference = t ? 25.00 : 50.00;
            c.tolerance = t ? r.temperatureTolerance : r.humidityTolerance;
            c.asFound = t ? fixture.foundT : fixture.foundH;
            c.offsetBefore = t ? 0.10 : -0.50;
            // Sensor 1's temperature: 0.10 + (25.00 − 25.31) = −0.21.
            c.offsetMeant = c.offsetBefore + (c.reference - c.asFound);
            b.asFoundUncertainty = Budget(t ? 0.10 : 0.80, t ? 0.03 : 0.20, t ? 0.05 : 0.50);
            if (step >= 2) {
                if (refuses) {
                    // offsetNow stays unset here, since a failed read-back leaves the sensor's
                    // offset unknown.
                    c.fate = WriteFate::ReadBackFailed;
                    c.writeDetail = QStringLiteral("exception 2");
                } else {
                    c.fate = WriteFate::ReadBackEqual;
                    c.offsetNow = c.offsetMeant;
                }
            }
            if (step >= 3 && !refuses) {
                // The verdict is set by hand but holds under guard-banding: 0.02 is below 0.20 −
                // 0.116, and 0.30 is below 1.50 − 0.988.
                c.asLeft = c.reference + (t ? 0.02 : -0.30);
                c.verdict = Verdict::Pass;
                b.asLeftUncertainty = Budget(t ? 0.10 : 0.80, t ? 0.02 : 0.10, t ? 0.05 : 0.50);
            }
            s.quantity(q) = b;
        }
        // Tested before step 3, or sensor 2 would end up Calibrated.
        if (refuses && step >= 2) {
            s.state = BatchSensorState::MustBeAlone;
            s.stateDetail = QStringLiteral("exception 2");
        } else if (step >= 3) {
            s.state = BatchSensorState::Calibrated;
        }
        s.temperatureTrace = Approach(20.0, fixture.foundT, fixture.tau, step >= 3 ? 150 : 60);
        s.humidityTrace = Approach(40.0, fixture.foundH, fixture.tau * 1.5, step >= 3 ? 150 : 60);
        // Minutes on the trace's axis. The as-found value is the curve's limit, not the mean over
        // this window.
        s.asFoundWindow = std::pair(50.0, 55.0);
        if (step >= 3 && !refuses) {
            // The write at minute 60 moves every later reading by what the offset changed.
            for (const Quantity q : {Quantity::Temperature, Quantity::Humidity}) {
                const CalibratedQuantity& c = s.quantity(q)->calibrated;
                auto& trace = q == Quantity::Temperature ? s.temperatureTrace : s.humidityTrace;
                // Sensor 1's temperature drops by 25.02 − 25.31 = −0.29, so the curve now levels
                // off at the as-left value. The reading at minute 60 itself is not moved. asLeft
                // may be dereferenced because this branch has the same condition that set it.
                for (QPointF& point : trace)
                    if (point.x() > 60.0)
                        point.ry() += *c.asLeft - c.asFound;
            }
            s.asLeftWindow = std::pair(140.0, 145.0);
        }
        r.sensors << s;
    }
    return r;
}

} // namespace batchfixture
