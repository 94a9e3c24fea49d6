/*
 * Resolves named time zones, falling back to the system zone; the Tokyo zone is resolved once and
 * then reused.
 */
#include "support/TokyoTime.h"

namespace kiroa {

QTimeZone timeZoneOrSystem(const QByteArray& ianaId) {
    QTimeZone zone(ianaId);
    return zone.isValid() ? zone : QTimeZone::systemTimeZone();
}

QTimeZone tokyoTimeZone() {
    static const QTimeZone zone = timeZoneOrSystem(QByteArrayLiteral("Asia/Tokyo"));
    return zone;
}

}  // namespace kiroa
