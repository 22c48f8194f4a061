/*
 * Joins prefix, tag and a fixed last level into topic names, without checks or escaping: "kv" and
 * "room-1" give "kv/room-1/reading", and a slash in the prefix adds a level.
 */
#include "gateway/topics.h"

namespace Topics {

QString GatewayStatus(const QString& prefix) {
    return prefix + QStringLiteral("/status");
}

QString QueueState(const QString& prefix) {
    return prefix + QStringLiteral("/queue");
}

QString Reading(const QString& prefix, const QString& tag) {
    return prefix + QLatin1Char('/') + tag + QStringLiteral("/reading");
}

QString Availability(const QString& prefix, const QString& tag) {
    return prefix + QLatin1Char('/') + tag + QStringLiteral("/availability");
}

} // namespace Topics
