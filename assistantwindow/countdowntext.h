#pragma once

#include <QString>

// A wait as m:ss, rounded up to the second: 299 001 ms is "5:00".
inline QString CountdownText(qint64 ms) {
    const qint64 seconds = (ms + 999) / 1000;
    return QString::number(seconds / 60) + u':' +
           QString::number(seconds % 60).rightJustified(2, u'0');
}
