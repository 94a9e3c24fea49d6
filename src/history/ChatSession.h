#pragma once

#include "history/ChatMessage.h"
#include "support/TokyoTime.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QUuid>

namespace kiroa {

// One conversation, kept as one file named after its id.
struct ChatSession {
    QUuid id{};
    QDateTime startedAt{};
    // When it was last saved; sessions are listed newest first by this.
    QDateTime updatedAt{};
    QList<ChatMessage> messages{};

    bool operator==(const ChatSession&) const = default;

    // The first line of the first user message, cut to 30 user-perceived characters with "…"
    // appended when longer; "（無題の会話）" when no one but the mascot spoke.
    QString title() const;
    // "yyyy/M/d HH:mm・<count>件" with `updatedAt` in `zone`, e.g. "2025/3/3 14:05・12件".
    QString subtitle(const QTimeZone& zone = tokyoTimeZone()) const;
};

}  // namespace kiroa
