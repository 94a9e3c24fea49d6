#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kiroa {

// The whole content of a file; nullopt when it cannot be opened.
std::optional<QByteArray> readWholeFile(const QString& path);

// The object `bytes` hold; nullopt when they are not valid JSON or not an object.
std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes);

// The date of an ISO-8601 string value (see parseIsoDate); nullopt for anything else.
std::optional<QDateTime> isoDateValue(const QJsonValue& value);

}  // namespace kiroa
