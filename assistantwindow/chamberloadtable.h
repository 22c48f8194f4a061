#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QTableWidget>
#include <cstdint>

// The load: the sensors on one line, each with a box to tick it for the chamber-load and the
// tag on its probe.
class ChamberLoadTable : public QTableWidget {
    Q_OBJECT

public:
    enum Column { Address, Tag, ColumnCount };

    explicit ChamberLoadTable(QWidget* parent = nullptr);

    // One row per address, ticked, with its tag (empty when none is remembered).
    void setSensors(const QList<std::pair<int, QString>>& sensors);
    QList<std::uint8_t> ticked() const;
    QHash<std::uint8_t, QString> tags() const;
    void setTicked(int address, bool ticked);
    void setTag(int address, const QString& tag);
    int rowOf(int address) const;
};
