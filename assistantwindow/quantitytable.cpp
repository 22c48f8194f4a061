/*
 * Gives a table its labels and makes it a fixed display that can be neither edited nor selected.
 */
#include "assistantwindow/quantitytable.h"

#include <QHeaderView>
#include <QTableWidget>

void SetUpQuantityTable(QTableWidget* table, const QStringList& columns, const QStringList& rows) {
    // The table must already have its rows and columns: setting labels adds none.
    table->setHorizontalHeaderLabels(columns);
    table->setVerticalHeaderLabels(rows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
}
