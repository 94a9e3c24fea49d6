#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kiroa::test {

inline QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A reply of the standalone scripted gateway: a chat completion whose first choice carries
// `message`, sent after `delayMs`.
inline QJsonObject chatReply(const QJsonObject& message, int delayMs = 0) {
    return QJsonObject{
        {QStringLiteral("delay_ms"), delayMs},
        {QStringLiteral("body"),
         QJsonObject{{QStringLiteral("choices"),
                      QJsonArray{QJsonObject{{QStringLiteral("index"), 0},
                                             {QStringLiteral("message"), message}}}}}}};
}

// A chat completion whose assistant message is plain text.
inline QJsonObject contentReply(const QString& content) {
    return chatReply({{QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), content}});
}

// A chat completion whose assistant message calls one tool.
inline QJsonObject toolCallReply(const QString& name, const QJsonObject& arguments) {
    const QJsonObject call{
        {QStringLiteral("id"), QStringLiteral("call-1")},
        {QStringLiteral("type"), QStringLiteral("function")},
        {QStringLiteral("function"),
         QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("arguments"), QString::fromUtf8(json(arguments))}}},
    };
    return chatReply({{QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), QJsonValue()},
                      {QStringLiteral("tool_calls"), QJsonArray{call}}});
}

// A chat completion with the mascot's structured reply.
inline QJsonObject spokenReply(const QString& reply,
                               const QString& emotion = QStringLiteral("happy"), int delayMs = 0) {
    const QJsonObject content{{QStringLiteral("reply"), reply},
                              {QStringLiteral("emotion"), emotion}};
    return chatReply({{QStringLiteral("role"), QStringLiteral("assistant")},
                      {QStringLiteral("content"), QString::fromUtf8(json(content))}},
                     delayMs);
}

}  // namespace kiroa::test
