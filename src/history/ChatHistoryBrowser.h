#pragma once

#include "history/ChatSession.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace kiroa {

class ChatLogStore;

// What the history window shows and which session is selected in it, without any widget. It
// follows the store live, so a session saved while the window is open is listed at once. A
// selected session that leaves the list (removed elsewhere) keeps its id but shows nothing.
class ChatHistoryBrowser final : public QObject {
    Q_OBJECT

public:
    explicit ChatHistoryBrowser(ChatLogStore& store, QObject* parent = nullptr);

    // Newest first.
    const QList<ChatSession>& sessions() const;
    // The number of sessions followed by "件".
    QString countText() const;
    const QString& logFolder() const;
    std::optional<ChatSession> session(const QUuid& id) const;

    const std::optional<QUuid>& selectedId() const { return selection; }
    // The selected session while it is still listed.
    std::optional<ChatSession> selectedSession() const;
    void select(std::optional<QUuid> id);

    // Reads the log folder again.
    void reload();
    // Removes one session; when it was the selected one, the newest remaining session (or none)
    // is selected instead, otherwise the selection stays.
    void deleteSession(const QUuid& id);
    // Removes every listed session and clears the selection.
    void deleteAll();

signals:
    void sessionsChanged();
    void selectionChanged();

private:
    ChatLogStore& store;
    std::optional<QUuid> selection;
};

}  // namespace kiroa
