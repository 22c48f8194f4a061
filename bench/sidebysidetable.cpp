/*
 * Collects rows as finished text and lays them out only in render(), because a column's width
 * depends on every row. Verdicts are counted as rows are added, purely from how each cell's text
 * ends.
 */
#include "bench/sidebysidetable.h"

void SideBySideTable::add(const QString& figure, const QStringList& cells, const QString& target) {
    QStringList texts{figure};
    for (const QString& c : cells) {
        texts << c;
        if (c.endsWith(QStringLiteral("MISS")))
            ++m_misses;
        else if (c.endsWith(QStringLiteral("unsure")))
            ++m_unsure;
    }
    // Missing cells become "-" so that the target stays under its own header: with three columns
    // and one cell, two are added before it.
    while (texts.size() < m_columns.size() + 1)
        texts << QStringLiteral("-");
    texts << target;
    m_rows.push_back({texts, false});
}

QString SideBySideTable::render() const {
    QStringList header{QStringLiteral("Figure")};
    header << m_columns << QStringLiteral("Target");
    std::vector<qsizetype> width(static_cast<std::size_t>(header.size()), 0);
    for (int c = 0; c < header.size(); ++c)
        width[static_cast<std::size_t>(c)] = header[c].size();
    // Section titles are left out of the widths, or a long one would push all the columns apart.
    for (const Row& row : m_rows) {
        if (row.isSection)
            continue;
        for (int c = 0; c < row.texts.size() && c < header.size(); ++c)
            width[static_cast<std::size_t>(c)] =
                std::max(width[static_cast<std::size_t>(c)], row.texts[c].size());
    }
    const auto line = [&](const QStringList& texts) {
        QString text = QStringLiteral("  ");
        // The last column is padded to 0, which leaves its text whole and adds no trailing blanks;
        // the others get their width plus a gap of two.
        for (int c = 0; c < texts.size(); ++c)
            text += texts[c].leftJustified(
                c + 1 == texts.size() ? 0 : width[static_cast<std::size_t>(c)] + 2);
        return text + QLatin1Char('\n');
    };
    QString out = line(header);
    for (const Row& row : m_rows)
        out +=
            row.isSection ? QLatin1Char('\n') + row.texts[0] + QLatin1Char('\n') : line(row.texts);
    return out;
}
