#pragma once

#include "history/ChatSession.h"

#include <QByteArray>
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

// Keys in any order; "artifactPath" may be missing or null, every other key is required. A
// wrong type, a role other than "user" or "assistant", a malformed UUID or a date with
// fractional seconds makes the whole file undecodable: nullopt.
std::optional<ChatSession> decodeSession(const QByteArray& bytes);

}  // namespace kiroa
