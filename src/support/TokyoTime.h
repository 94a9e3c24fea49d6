#pragma once

#include <QByteArray>
#include <QTimeZone>

namespace kiroa {

// The zone named `ianaId`, or the system's zone when that name cannot be resolved.
QTimeZone timeZoneOrSystem(const QByteArray& ianaId);

// "Asia/Tokyo", the zone in which the mascot tells the time of day.
QTimeZone tokyoTimeZone();

}  // namespace kiroa
