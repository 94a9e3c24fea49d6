#pragma once

#include "history/ChatMessage.h"

#include <QColor>
#include <QWidget>

namespace kiroa {

class FileRevealer;

// One message of the conversation in the bubble: the user's line, or her reply with the link to
// the file the turn made. A row shows one message for its whole life; the bubble adds a row for
// each new message and keeps the others.
class MessageRow final : public QWidget {
    Q_OBJECT

public:
    MessageRow(const ChatMessage& message, QColor accent, FileRevealer& revealer,
               QWidget* parent = nullptr);

    const ChatMessage& message() const { return shown; }

private:
    QWidget* artifactBlock(const QString& path, QColor accent, FileRevealer& revealer);

    ChatMessage shown;
};

}  // namespace kiroa
