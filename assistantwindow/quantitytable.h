#pragma once

#include <QStringList>

class QTableWidget;

// A small read-only table with one row per quantity (temperature, humidity): its columns sized
// to their contents, the last one taking the rest, and the table as tall as its rows.
void SetUpQuantityTable(QTableWidget* table, const QStringList& columns, const QStringList& rows);
