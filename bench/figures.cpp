/*
 * Lays the rows out as text in columns as wide as their longest cell, with section titles on lines
 * of their own.
 */
#include "bench/figures.h"
#include <array>

QString FigureTable::render() const {
    const QStringList header{QStringLiteral("Figure"), QStringLiteral("Measured"),
                             QStringLiteral("Target"), QStringLiteral("")};
    std::array<qsizetype, 4> width{};
    for (int c = 0; c < 4; ++c)
        width[c] = header[c].size();
    for (const QStringList& row : m_rows) {
        // A row with neither a measured value nor a target is a section title; counting it would
        // let a long title widen the first column.
        if (row[1].isEmpty() && row[2].isEmpty())
            continue;
        for (int c = 0; c < 4; ++c)
            width[c] = std::max(width[c], row[c].size());
    }
    const auto line = [&](const QStringList& row) {
        QString text;
        for (int c = 0; c < 4; ++c)
            text += row[c].leftJustified(c == 3 ? 0 : width[c] + 2);
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
        return text + QLatin1Char('\n');
    };
    // The 6 is the two-space gap after each of the first three columns: widths 10, 8, 6 and 4 give
    // a rule of 34.
    const qsizetype total = width[0] + width[1] + width[2] + width[3] + 6;
    QString out = QStringLiteral("  ") + line(header) + QStringLiteral("  ") +
                  QString(total, QLatin1Char('-')) + QLatin1Char('\n');
    for (const QStringList& row : m_rows) {
        if (row[1].isEmpty() && row[2].isEmpty())
            out += QLatin1Char('\n') + row[0] + QLatin1Char('\n');
        else
            out += QStringLiteral("  ") + line(row);
    }
    return out;
}
