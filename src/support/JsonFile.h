#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kiroa {

// A record read field by field: `value` holds every field that could be read (the others keep
// their defaults); `complete` is false when something present in the file had to be left out.
template <typename T>
struct PartialRecord {
    T value{};
    bool complete = true;
};

// The object `bytes` hold; nullopt when they are not valid JSON or not an object.
std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes);

// The date of an ISO-8601 string value (see parseIsoDate); nullopt for anything else.
std::optional<QDateTime> isoDateValue(const QJsonValue& value);

}  // namespace kiroa
