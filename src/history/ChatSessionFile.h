#pragma once

#include "history/ChatSession.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace kiroa {

// "E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json": the session's file name.
QString sessionFileName(const QUuid& id);

// The session file: pretty-printed with sorted keys and " : ", slashes written as "\/",
// non-ASCII as UTF-8, upper-case UUIDs, dates in UTC with whole seconds and "Z";
// "artifactPath" only where a message has one.
QByteArray encodeSession(const ChatSession& session);

// Encodes sessions as encodeSession() does, keeping the encoding of the messages from one call to
// the next: the messages a session shares from its start with the last one encoded are not
// encoded again, and those after are encoded once, so saving a conversation after a turn costs
// the new messages and copying bytes. Holds the messages of the last session it encoded and their
// encoding (about the size of its file).
class SessionEncoder {
public:
    QByteArray encode(const ChatSession& session);

private:
    struct EncodedMessage {
        ChatMessage message;
        // Where its encoding ends in `elements`.
        qsizetype end = 0;
    };
    QList<EncodedMessage> encoded;
    // The messages' encodings in order, each followed by ",\n".
    QByteArray elements;
};

// Keys in any order; "artifactPath" may be missing or null, every other key is required. A
// wrong type, a role other than "user" or "assistant", a malformed UUID or a date with
// fractional seconds makes the whole file undecodable: nullopt.
std::optional<ChatSession> decodeSession(const QByteArray& bytes);

}  // namespace kiroa
