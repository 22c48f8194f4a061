/*
 * Screens a reference instrument field by field and returns at the first failure, so a later
 * problem shows only once the earlier ones are cured.
 */
#include "calibration/referencecheck.h"

#include <cmath>

std::optional<ReferenceRefusal> CheckReference(const ReferenceInstrument& reference,
                                               const QDate& today, bool temperature,
                                               bool humidity) {
    using Why = ReferenceRefusal::Why;
    if (reference.name.trimmed().isEmpty())
        return ReferenceRefusal{Why::NoName};
    if (reference.certificate.trimmed().isEmpty())
        return ReferenceRefusal{Why::NoCertificate};
    // Must precede the comparison below: an invalid QDate sorts before every valid one and would
    // come out as PastDue.
    if (!reference.due.isValid())
        return ReferenceRefusal{Why::NoDueDate};
    if (today > reference.due)
        return ReferenceRefusal{Why::PastDue, reference.due};
    // An uncertainty of 0 is one nobody entered: no real instrument has it.
    const auto missing = [](double u) { return !std::isfinite(u) || u <= 0.0; };
    // An uncertainty counts only when its quantity is asked for; if both are missing, temperature
    // is the one reported.
    if (temperature && missing(reference.temperatureUncertainty))
        return ReferenceRefusal{Why::NoUncertainty, {}, Quantity::Temperature};
    if (humidity && missing(reference.humidityUncertainty))
        return ReferenceRefusal{Why::NoUncertainty, {}, Quantity::Humidity};
    return std::nullopt;
}
