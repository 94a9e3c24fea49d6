#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kiroa {

// "2026-01-02T03:04:05Z": UTC, whole seconds.
QString formatIsoDate(const QDateTime& when);

// Accepts "Z" or a numeric offset ("+09:00", "+0900"); refuses fractional seconds and anything
// that is not a complete date and time.
std::optional<QDateTime> parseIsoDate(const QString& text);

}  // namespace kiroa
