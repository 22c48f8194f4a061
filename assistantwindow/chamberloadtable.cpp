/*
 * A table with one row per sensor: a checkable address and an editable tag. The address is also
 * kept as a number in the item's user data, and the lookups and getters read it from there, not
 * from the displayed text. They use both items of a row without a null check, so rows must be
 * added through setSensors(), which fills both cells.
 */
#include "assistantwindow/chamberloadtable.h"

#include <QHeaderView>

ChamberLoadTable::ChamberLoadTable(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
    setHorizontalHeaderLabels({tr("校准（地址）"), tr("标签")});
    setAccessibleName(tr("装载的传感器"));
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(Address, QHeaderView::ResizeToContents);
    horizontalHeader()->setStretchLastSection(true);
    setEditTriggers(QAbstractItemView::AllEditTriggers);
}

void ChamberLoadTable::setSensors(const QList<std::pair<int, QString>>& sensors) {
    // Drops the old rows with their ticks and edited tags; a caller that wants to keep them must
    // read them first.
    setRowCount(0);
    for (const auto& [address, tag] : sensors) {
        const int row = rowCount();
        insertRow(row);
        auto* tick = new QTableWidgetItem(QString::number(address));
        // Leaving out the editable flag keeps the address fixed although the table opens editors
        // on every trigger.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        tick->setCheckState(Qt::Checked);
        tick->setData(Qt::UserRole, address);
        setItem(row, Address, tick);
        auto* label = new QTableWidgetItem(tag);
        label->setToolTip(tr("探头上的标签，下次装载同一线路、同一地址时自动填入"));
        setItem(row, Tag, label);
    }
}

QList<std::uint8_t> ChamberLoadTable::ticked() const {
    QList<std::uint8_t> out;
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, Address)->checkState() == Qt::Checked)
            out << static_cast<std::uint8_t>(item(row, Address)->data(Qt::UserRole).toInt());
    }
    return out;
}

// Covers unticked rows too; an empty tag is included as an empty string.
QHash<std::uint8_t, QString> ChamberLoadTable::tags() const {
    QHash<std::uint8_t, QString> out;
    for (int row = 0; row < rowCount(); ++row)
        out.insert(static_cast<std::uint8_t>(item(row, Address)->data(Qt::UserRole).toInt()),
                   item(row, Tag)->text().trimmed());
    return out;
}

int ChamberLoadTable::rowOf(int address) const {
    for (int row = 0; row < rowCount(); ++row) {
        if (item(row, Address)->data(Qt::UserRole).toInt() == address)
            return row;
    }
    return -1;
}

void ChamberLoadTable::setTicked(int address, bool ticked) {
    // An address that is not in the table is ignored.
    if (const int row = rowOf(address); row >= 0)
        item(row, Address)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void ChamberLoadTable::setTag(int address, const QString& tag) {
    if (const int row = rowOf(address); row >= 0)
        item(row, Tag)->setText(tag);
}
