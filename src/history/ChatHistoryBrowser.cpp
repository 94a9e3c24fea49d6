/*
 * Serves the history window from a ChatLogStore. Lists, counts and lookups are read from the store
 * on every call, and the only state kept here is the selected id. Deletions go through the store
 * first and then repair the selection.
 */
#include "history/ChatHistoryBrowser.h"

#include "history/ChatLogStore.h"

namespace kiroa {

ChatHistoryBrowser::ChatHistoryBrowser(ChatLogStore& store, QObject* parent)
    : QObject(parent), store(store) {
    // Relays the store's signal, so anyone listening here refreshes whenever the store's list
    // changes.
    connect(&store, &ChatLogStore::sessionsChanged, this, &ChatHistoryBrowser::sessionsChanged);
}

const QList<ChatSession>& ChatHistoryBrowser::sessions() const {
    return store.sessions();
}

QString ChatHistoryBrowser::countText() const {
    return QString::number(store.sessions().size()) + u'件';
}

const QString& ChatHistoryBrowser::logFolder() const {
    return store.dir();
}

std::optional<ChatSession> ChatHistoryBrowser::session(const QUuid& id) const {
    for (const ChatSession& candidate : store.sessions()) {
        if (candidate.id == id)
            return candidate;
    }
    return std::nullopt;
}

std::optional<ChatSession> ChatHistoryBrowser::selectedSession() const {
    return selection ? session(*selection) : std::nullopt;
}

void ChatHistoryBrowser::select(std::optional<QUuid> id) {
    // An equal value returns early, so selectionChanged fires only on a real change.
    if (selection == id)
        return;
    selection = id;
    emit selectionChanged();
}

void ChatHistoryBrowser::reload() {
    store.reload();
}

void ChatHistoryBrowser::deleteSession(const QUuid& id) {
    store.deleteSession(id);
    if (selection != id)
        return;
    const QList<ChatSession>& remaining = store.sessions();
    // The store keeps its list newest first, so the first remaining entry is the newest session.
    select(remaining.isEmpty() ? std::nullopt : std::optional<QUuid>(remaining.first().id));
}

void ChatHistoryBrowser::deleteAll() {
    store.deleteAll();
    select(std::nullopt);
}

}  // namespace kiroa
