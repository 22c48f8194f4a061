#pragma once

#include "calibration/batchrecord.h"

#include <QTableWidget>

// The result of a chamber-load, one row per sensor and quantity: what it read before, the
// offset written and what became of it, what it reads now, the expanded uncertainty (k = 2)
// and the verdict; a sensor with nothing measured gets one row with its state.
class ChamberResults : public QTableWidget {
    Q_OBJECT

public:
    enum Column {
        Tag,
        Address,
        QuantityColumn,
        Reference,
        AsFound,
        Offset,
        Fate,
        AsLeft,
        Uncertainty,
        VerdictColumn,
        ColumnCount
    };

    explicit ChamberResults(QWidget* parent = nullptr);
    void showRecord(const BatchRecord& record);
};
