/*
 * Builds, on first call, the response_format object for OpenAI-style structured output. It is a
 * strict JSON schema named mascot_reply that requires exactly a string reply and an emotion. The
 * emotion is limited to the names expressionNames returns. Later calls return the same cached
 * object.
 */
#include "conversation/MascotReplyFormat.h"

#include "sprites/Expressions.h"

#include <QJsonArray>

namespace kiroa {

const QJsonObject& mascotReplyFormat() {
    // A function-local static whose initialiser runs once, even with concurrent first calls.
    static const QJsonObject format = [] {
        const QJsonObject properties{
            {QStringLiteral("reply"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}},
            {QStringLiteral("emotion"),
             QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                         {QStringLiteral("enum"), QJsonArray::fromStringList(expressionNames())}}},
        };
        // Strict mode is met by listing every property as required and forbidding any other
        // property.
        const QJsonObject schema{
            {QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"), properties},
            {QStringLiteral("required"),
             QJsonArray{QStringLiteral("reply"), QStringLiteral("emotion")}},
            {QStringLiteral("additionalProperties"), false},
        };
        return QJsonObject{
            {QStringLiteral("type"), QStringLiteral("json_schema")},
            {QStringLiteral("json_schema"),
             QJsonObject{{QStringLiteral("name"), QStringLiteral("mascot_reply")},
                         {QStringLiteral("strict"), true},
                         {QStringLiteral("schema"), schema}}},
        };
    }();
    return format;
}

}  // namespace kiroa
