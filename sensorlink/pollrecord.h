#pragma once

#include "records/readinglog.h"
#include "sensorlink/poller.h"

#include <QString>

// One poll as the reading log keeps it: the same row from the command line's log and the
// window's.
ReadingLogRow LogRowFor(const PolledReading& reading, const QString& port);
