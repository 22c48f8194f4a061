#pragma once

#include "calibration/batchrecord.h"

#include <QList>
#include <QString>
#include <optional>

class HistoryDatabase;

// A probe's label as the technician gave it, for a sensor at an address on a line.
struct RememberedTag {
    QString line; // the port's name as the technician chose it (COM3, /dev/ttyUSB0)
    int address = 0;
    QString tag;
};

// What the history remembers from one load to the next: the tag on each line and address, and
// the reference instruments with their certificates and uncertainties.
class RememberedSetup {
public:
    explicit RememberedSetup(HistoryDatabase& database);

    bool rememberTag(const RememberedTag& tag);
    std::optional<QString> tag(const QString& line, int address);
    QList<RememberedTag> tags(const QString& line);

    // Replaces what was remembered of the instrument with the same name and serial.
    bool rememberReference(const ReferenceInstrument& reference);
    // Most recently remembered first.
    QList<ReferenceInstrument> references();

    QString errorText() const { return m_error; }

private:
    HistoryDatabase& m_database;
    QString m_error;
};
