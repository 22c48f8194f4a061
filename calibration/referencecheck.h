#pragma once

#include "calibration/batchrecord.h"
#include "calibration/quantity.h"

#include <QDate>
#include <optional>

// Why a reference instrument cannot stand behind a chamber-load's certificates. The window
// turns it into words.
struct ReferenceRefusal {
    enum class Why {
        NoName,        // the instrument is not named
        NoCertificate, // no number of its calibration certificate: no traceability
        NoDueDate,     // no (valid) calibration due date
        PastDue,       // its calibration ran out before today (due says when)
        NoUncertainty, // no expanded uncertainty above 0 for `quantity`
    };
    Why why = Why::NoName;
    QDate due = {};
    Quantity quantity = Quantity::Temperature;

    friend bool operator==(const ReferenceRefusal&, const ReferenceRefusal&) = default;
};

// The first reason, in the order of the reference's fields, why `reference` may not be used
// today for the quantities asked; nullopt when it may. Its calibration holds up to and
// including its due day.
std::optional<ReferenceRefusal> CheckReference(const ReferenceInstrument& reference,
                                               const QDate& today, bool temperature, bool humidity);
