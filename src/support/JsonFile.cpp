/*
 * Small helpers that turn raw bytes into a JSON object and a JSON value into a date, answering
 * nullopt instead of saying why.
 */
#include "support/JsonFile.h"

#include "support/IsoDate.h"

#include <QJsonDocument>

namespace kiroa {

std::optional<QJsonObject> parseJsonObject(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A well-formed array or scalar document is refused too.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

std::optional<QDateTime> isoDateValue(const QJsonValue& value) {
    return value.isString() ? parseIsoDate(value.toString()) : std::nullopt;
}

}  // namespace kiroa
