/*
 * Writes numbers with a fixed count of decimals, and trends with a sign.
 */
#include "assistantwindow/readingtext.h"

QString ReadingText(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString TrendText(double value, int decimals) {
    const QString text = ReadingText(value, decimals);
    // Tests the rounded text, so that -0.004 at two decimals gives 0.00 and not -0.00.
    if (text.toDouble() == 0.0)
        return ReadingText(0.0, decimals);
    return text.startsWith(u'-') ? text : u'+' + text;
}
