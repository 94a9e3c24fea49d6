#pragma once

#include "history/ChatSession.h"

#include <QByteArray>
#include <QHash>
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

// Encodes sessions as encodeSession() does, keeping each message's encoding from one call to the
// next while the message stays the same, so saving a long conversation again after a turn
// encodes the new messages only. Holds the messages of the last session it encoded.
class SessionEncoder {
public:
    QByteArray encode(const ChatSession& session);

private:
    struct EncodedMessage {
        ChatMessage message;
        QByteArray bytes;
    };
    QHash<QUuid, EncodedMessage> encoded;
};

// Keys in any order; "artifactPath" may be missing or null, every other key is required. A
// wrong type, a role other than "user" or "assistant", a malformed UUID or a date with
// fractional seconds makes the whole file undecodable: nullopt.
std::optional<ChatSession> decodeSession(const QByteArray& bytes);

}  // namespace kiroa
