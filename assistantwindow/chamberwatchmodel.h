#pragma once

#include "calibrating/chamberrow.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <cstdint>

class ChamberWatchSession;

// The "watch all" table: one row per sensor of the load, as the watch judged it at its latest
// round. The tag's box picks the sensors the plot shows.
class ChamberWatchModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        Tag,
        Address,
        Temperature,
        TemperatureSpread,
        TemperatureTrend,
        Humidity,
        HumiditySpread,
        HumidityTrend,
        Predicted,
        State,
        ColumnCount
    };

    explicit ChamberWatchModel(const ChamberWatchSession* watch, QObject* parent = nullptr);

    // The rows anew from the watch (after each round, or when the load changed).
    void refresh();
    QList<std::uint8_t> picked() const;
    void setPicked(std::uint8_t address, bool picked);
    std::uint8_t addressAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void pickedChanged();

private:
    QString text(const ChamberRow& row, int column) const;

    const ChamberWatchSession* m_watch;
    QList<ChamberRow> m_rows;
    QSet<std::uint8_t> m_picked;
};
