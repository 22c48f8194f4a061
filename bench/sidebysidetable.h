#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// A table whose columns are runs side by side (the delivery models), each cell a figure with its
// verdict, and the target at the end of the row.
class SideBySideTable {
public:
    explicit SideBySideTable(QStringList columns) : m_columns(std::move(columns)) {}

    void section(const QString& title) { m_rows.push_back({{title}, true}); }
    // cells: one per column, e.g. "0.93x ok"; a cell ending in "MISS" counts as a miss, one
    // ending in "unsure" as a figure this machine could not tell.
    void add(const QString& figure, const QStringList& cells, const QString& target);
    int misses() const { return m_misses; }
    int unsure() const { return m_unsure; }
    QString render() const;

    // A figure and its verdict as a cell: "1.02x MISS", "0.4 ms ok", or the figure alone.
    static QString cell(const QString& figure, bool met) {
        return figure + (met ? QStringLiteral(" ok") : QStringLiteral(" MISS"));
    }

private:
    struct Row {
        QStringList texts; // figure, the cells, the target
        bool isSection = false;
    };
    QStringList m_columns;
    std::vector<Row> m_rows;
    int m_misses = 0;
    int m_unsure = 0;
};
