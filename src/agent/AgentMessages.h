#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kiroa {

// The chat-completion messages of an agent run: reading the model's tool calls, and keeping the
// conversation small.

struct AgentToolCall {
    QString id;
    QString name;
    QString arguments;
};

// The tool calls of an assistant message: nullopt when it asks for none (no "tool_calls", or not
// a non-empty array of objects). Calls lacking an id, a function or a name are left out.
std::optional<QList<AgentToolCall>> toolCallsOf(const QJsonObject& message);

// A chat message: {"role": role, "content": content}.
QJsonObject textMessage(const QString& role, const QString& content);
// The tool message answering `callID`; a result longer than 8,000 characters is cut to 8,000
// followed by `cutMark`.
QJsonObject toolMessage(const QString& callID, const QString& result, const QString& cutMark);

// When the texts of all messages exceed 60,000 characters, shortens the tool results outside the
// last six messages to a one-line note. Other messages are never changed.
void compactMessages(QJsonArray& messages);

}  // namespace kiroa
