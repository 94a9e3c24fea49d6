#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace kiroa {

// One line of a conversation.
struct ChatMessage {
    enum class Role { user, assistant };

    QUuid id{};
    Role role = Role::user;
    // The text as shown in the bubble.
    QString text{};
    QDateTime date{};
    // A file the turn produced, offered to be opened; absent for most messages.
    std::optional<QString> artifactPath{};

    bool operator==(const ChatMessage&) const = default;
};

}  // namespace kiroa
