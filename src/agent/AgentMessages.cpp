/*
 * Builds and trims the chat messages of an agent run. toolCallsOf reads the tool calls of an
 * assistant message, textMessage and toolMessage build outgoing messages with tool results capped
 * at 8,000 characters, and compactMessages shrinks older tool results once the conversation's text
 * grows past 60,000 characters. Lengths are measured with characterCount and cut with
 * leftCharacters rather than with QString sizes. Each shortened result starts with a marker
 * prefix, so later passes leave it alone.
 */
#include "agent/AgentMessages.h"

#include "support/TextLength.h"

namespace kiroa {
namespace {

constexpr qsizetype maxToolResultCharacters = 8'000;
constexpr qsizetype compactAboveCharacters = 60'000;
constexpr qsizetype keptMessages = 6;
constexpr qsizetype noteCharacters = 80;

const QString compactedPrefix = QStringLiteral("（実行済み: ");

QString firstNonEmptyLine(const QString& text) {
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (!line.isEmpty())
            return line.toString();
    }
    return {};
}

}  // namespace

std::optional<QList<AgentToolCall>> toolCallsOf(const QJsonObject& message) {
    const QJsonValue value = message.value(u"tool_calls");
    const QJsonArray calls = value.toArray();
    // A non-array and an empty array both mean no tool calls; toArray() on a non-array gives an
    // empty array.
    if (!value.isArray() || calls.isEmpty())
        return std::nullopt;
    QList<AgentToolCall> valid;
    for (const QJsonValue& element : calls) {
        // One non-object element rejects the whole list, while a call missing fields is only
        // skipped below; a list holding only incomplete calls therefore gives an empty list, not
        // nullopt.
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject call = element.toObject();
        const QJsonValue id = call.value(u"id");
        const QJsonValue function = call.value(u"function");
        const QJsonValue name = function.toObject().value(u"name");
        if (!id.isString() || !function.isObject() || !name.isString())
            continue;
        const QJsonValue arguments = function.toObject().value(u"arguments");
        // Arguments that are not a string become "{}", so each call carries a JSON text.
        valid.append({id.toString(), name.toString(),
                      arguments.isString() ? arguments.toString() : QStringLiteral("{}")});
    }
    return valid;
}

QJsonObject textMessage(const QString& role, const QString& content) {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

QJsonObject toolMessage(const QString& callID, const QString& result, const QString& cutMark) {
    const QString content = characterCount(result) > maxToolResultCharacters
                                ? leftCharacters(result, maxToolResultCharacters) + cutMark
                                : result;
    return QJsonObject{{QStringLiteral("role"), QStringLiteral("tool")},
                       {QStringLiteral("tool_call_id"), callID},
                       {QStringLiteral("content"), content}};
}

void compactMessages(QJsonArray& messages) {
    qsizetype total = 0;
    for (const QJsonValue& message : messages) {
        const QJsonValue content = message.toObject().value(u"content");
        if (content.isString())
            total += characterCount(content.toString());
    }
    // Both limits must be passed: 70,000 characters in five messages stays as it is, since every
    // message is among the last six.
    if (total <= compactAboveCharacters || messages.size() <= keptMessages)
        return;
    // Only the messages before the last six are visited; with 10 messages that is indices 0 to 3.
    for (qsizetype i = 0; i < messages.size() - keptMessages; ++i) {
        QJsonObject message = messages[i].toObject();
        const QJsonValue content = message.value(u"content");
        if (message.value(u"role").toString() != u"tool" || !content.isString() ||
            content.toString().startsWith(compactedPrefix)) {
            continue;
        }
        // A result of "\n\nfound 3 files\n..." becomes "（実行済み: found 3 files）", keeping at most 80
        // characters of its first non-empty line.
        const QString note = leftCharacters(firstNonEmptyLine(content.toString()), noteCharacters);
        message.insert(QStringLiteral("content"), compactedPrefix + note + u'）');
        // The object was edited as a copy, so it has to be written back into the array.
        messages[i] = message;
    }
}

}  // namespace kiroa
