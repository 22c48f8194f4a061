#pragma once

#include <QString>

// Where everything goes under the configured prefix (documented in the README):
//   <prefix>/status               the gateway's availability, retained, "online"/"offline"
//                                 ("offline" is also its last will)
//   <prefix>/queue                the on-disk queue, retained JSON: waiting, dropped, limit
//   <prefix>/<tag>/reading        one JSON message per poll of that sensor
//   <prefix>/<tag>/availability   the sensor's availability, retained, "online"/"offline"
namespace Topics {
QString GatewayStatus(const QString& prefix);
QString QueueState(const QString& prefix);
QString Reading(const QString& prefix, const QString& tag);
QString Availability(const QString& prefix, const QString& tag);
} // namespace Topics

inline constexpr char kOnline[] = "online";
inline constexpr char kOffline[] = "offline";
