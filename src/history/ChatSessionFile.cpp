/*
 * Converts a ChatSession to and from the bytes of its JSON file. Encoding pretty-prints a frame
 * object with an empty messages array, then splices in message elements that SessionEncoder caches
 * between calls. Decoding parses the object and rejects the whole session if any field or message
 * is malformed. uuidText and decodeUuid keep ids in the bare, upper-case hyphenated form on both
 * sides.
 */
#include "history/ChatSessionFile.h"

#include "support/IsoDate.h"
#include "support/JsonFile.h"
#include "support/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kiroa {
namespace {

constexpr QStringView userRole = u"user";
constexpr QStringView assistantRole = u"assistant";

QString uuidText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> decodeUuid(const QJsonValue& value) {
    // Only the bare hyphenated form; QUuid would also take braces.
    const QString text = value.toString();
    // 36 is the length of the hyphenated form without braces. A non-string value yields an empty
    // text and fails the length check.
    if (!value.isString() || text.size() != 36 || text.startsWith(u'{'))
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // fromString returns the null UUID when parsing fails, so a null result counts only when the
    // text is literally the nil UUID.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// Equal messages; a text that is the very same string is not compared character by character.
bool sameMessage(const ChatMessage& a, const ChatMessage& b) {
    // isSharedWith compares only the data pointers. When the caller passes the same QString data
    // as the cached message, the character-by-character comparison of a long text is skipped.
    return a.id == b.id && a.role == b.role && a.date == b.date &&
           (a.text.isSharedWith(b.text) || a.text == b.text) && a.artifactPath == b.artifactPath;
}

QJsonObject encodeMessage(const ChatMessage& message) {
    QJsonObject object{
        {QStringLiteral("date"), formatIsoDate(message.date)},
        {QStringLiteral("id"), uuidText(message.id)},
        {QStringLiteral("role"),
         (message.role == ChatMessage::Role::user ? userRole : assistantRole).toString()},
        {QStringLiteral("text"), message.text},
    };
    // The key is written only when a path is present, and the decoder reads a missing key as none.
    if (message.artifactPath)
        object.insert(QStringLiteral("artifactPath"), *message.artifactPath);
    return object;
}

std::optional<ChatMessage> decodeMessage(const QJsonValue& value) {
    const QJsonObject object = value.toObject();
    const std::optional<QUuid> id = decodeUuid(object.value(u"id"));
    const std::optional<QDateTime> date = isoDateValue(object.value(u"date"));
    const QJsonValue role = object.value(u"role");
    const QJsonValue text = object.value(u"text");
    const QJsonValue artifactPath = object.value(u"artifactPath");
    // The lookups run before the object check. On a non-object, toObject gives an empty object, so
    // every lookup is simply empty and the check still rejects it.
    if (!value.isObject() || !id || !date || !text.isString())
        return std::nullopt;

    ChatMessage message{.id = *id, .text = text.toString(), .date = *date};
    // A missing role reads as an empty string, matches neither name, and rejects the message.
    if (role.toString() == userRole) {
        message.role = ChatMessage::Role::user;
    } else if (role.toString() == assistantRole) {
        message.role = ChatMessage::Role::assistant;
    } else {
        return std::nullopt;
    }
    if (artifactPath.isString()) {
        message.artifactPath = artifactPath.toString();
    } else if (!artifactPath.isUndefined() && !artifactPath.isNull()) {
        return std::nullopt;
    }
    return message;
}

}  // namespace

QString sessionFileName(const QUuid& id) {
    return uuidText(id) + QStringLiteral(".json");
}

QByteArray encodeSession(const ChatSession& session) {
    return SessionEncoder().encode(session);
}

QByteArray SessionEncoder::encode(const ChatSession& session) {
    const QByteArray elementIndent = "    ";
    const QList<ChatMessage>& messages = session.messages;
    // Counts the leading messages equal to the ones cached from the previous call. For example, a
    // cache of 10 messages and a 12-message session whose first 10 match give kept 10, so only
    // messages 10 and 11 are encoded.
    qsizetype kept = 0;
    while (kept < encoded.size() && kept < messages.size() &&
           sameMessage(encoded[kept].message, messages[kept]))
        ++kept;
    encoded.resize(kept);
    // Truncating elements to the end of the last kept message drops the bytes of every discarded
    // message. With kept 0 it is emptied.
    elements.truncate(kept > 0 ? encoded.last().end : 0);
    for (qsizetype i = kept; i < messages.size(); ++i) {
        // Line breaks inside strings are escapes, so every raw one starts a line.
        elements += elementIndent;
        // Every line break of the pretty-printed message gains four spaces, so all its lines sit
        // at array-element depth, not only the first.
        elements += writeJson(encodeMessage(messages[i]), JsonStyle::Pretty)
                        .replace("\n", "\n" + elementIndent);
        elements += ",\n";
        // The end offset includes the trailing ",\n", so truncating to it on a later call keeps
        // this message together with its separator.
        encoded.append({messages[i], elements.size()});
    }

    // The messages go into the place of an empty array, each at the depth of an array element.
    const QByteArray emptyMessages = "\"messages\" : []";
    // The empty array makes the printer write exactly "\"messages\" : []", which is then located
    // and replaced by the real elements.
    const QJsonObject object{
        {QStringLiteral("id"), uuidText(session.id)},
        {QStringLiteral("messages"), QJsonArray()},
        {QStringLiteral("startedAt"), formatIsoDate(session.startedAt)},
        {QStringLiteral("updatedAt"), formatIsoDate(session.updatedAt)},
    };
    const QByteArray frame = writeJson(object, JsonStyle::Pretty);
    if (messages.isEmpty())
        return frame;
    // Everything before the key is copied unchanged, and everything after the "[]" follows the
    // closing bracket.
    const qsizetype at = frame.indexOf(emptyMessages);
    const QByteArrayView open = "\"messages\" : [\n";
    // The closing bracket goes on its own line, indented two spaces to the depth of the top-level
    // keys.
    const QByteArrayView close = "\n  ]";
    QByteArray bytes;
    bytes.reserve(frame.size() + open.size() + elements.size() + close.size());
    bytes += QByteArrayView(frame).first(at);
    bytes += open;
    // The last element takes no comma.
    bytes += QByteArrayView(elements).chopped(2);
    bytes += close;
    bytes += QByteArrayView(frame).sliced(at + emptyMessages.size());
    return bytes;
}

std::optional<ChatSession> decodeSession(const QByteArray& bytes) {
    const std::optional<QJsonObject> parsed = parseJsonObject(bytes);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;

    const std::optional<QUuid> id = decodeUuid(object.value(u"id"));
    const std::optional<QDateTime> startedAt = isoDateValue(object.value(u"startedAt"));
    const std::optional<QDateTime> updatedAt = isoDateValue(object.value(u"updatedAt"));
    const QJsonValue messageValues = object.value(u"messages");
    if (!id || !startedAt || !updatedAt || !messageValues.isArray())
        return std::nullopt;

    ChatSession session{.id = *id, .startedAt = *startedAt, .updatedAt = *updatedAt};
    const QJsonArray array = messageValues.toArray();
    session.messages.reserve(array.size());
    for (const QJsonValue& value : array) {
        std::optional<ChatMessage> message = decodeMessage(value);
        // One bad message rejects the whole session rather than just that message.
        if (!message)
            return std::nullopt;
        session.messages.append(std::move(*message));
    }
    return session;
}

}  // namespace kiroa
