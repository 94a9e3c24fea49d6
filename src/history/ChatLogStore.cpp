/*
 * Keeps an in-memory list of chat sessions in step with the session files of one folder. A save
 * updates the list at once and hands the file to a background SessionFileWriter. Reload and both
 * deletions first flush that writer, so pending writes reach the disk before the folder is read or
 * files are removed. Every change to the list ends with sessionsChanged.
 */
#include "history/ChatLogStore.h"

#include "history/ChatSessionFile.h"
#include "support/AtomicFile.h"
#include "support/StateFile.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace kiroa {
namespace {

void sortNewestFirst(QList<ChatSession>& sessions) {
    // A stable sort keeps sessions with equal updatedAt in their previous order. After reload that
    // is file-name order.
    std::stable_sort(
        sessions.begin(), sessions.end(),
        [](const ChatSession& a, const ChatSession& b) { return a.updatedAt > b.updatedAt; });
}

std::optional<ChatSession> readSession(const QString& path) {
    const StateFileContent content = readStateFile(path);
    // A file that readStateFile does not report as read is skipped, the same as one that does not
    // decode.
    if (content.status != StateFileContent::Status::read)
        return std::nullopt;
    return decodeSession(content.bytes);
}

}  // namespace

ChatLogStore::ChatLogStore(const AppPaths& paths, bool reloadLater, QObject* parent)
    : QObject(parent), folder(paths.inConfigDir(QStringLiteral("chatlogs"))), writer(folder) {
    connect(&writer, &SessionFileWriter::written, this, &ChatLogStore::saveFinished);
    makePrivateDirectory(folder);
    if (!reloadLater)
        reload();
}

ChatLogStore::~ChatLogStore() = default;

void ChatLogStore::reload() {
    // Flushing first puts every queued save on disk before the folder is listed, so a reload
    // cannot drop a session that was just saved.
    flush();
    const QDir dir(folder);
    // Hidden entries count too; sorted by name so the order of equal dates is reproducible.
    const QStringList names = dir.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<ChatSession> loaded;
    for (const QString& name : names) {
        // At least one character must come before ".json", so a file named only ".json" is
        // skipped.
        if (name.size() <= 5 || !name.endsWith(u".json"))
            continue;
        if (std::optional<ChatSession> session = readSession(dir.filePath(name)))
            loaded.append(std::move(*session));
    }
    sortNewestFirst(loaded);
    list = std::move(loaded);
    emit sessionsChanged();
}

void ChatLogStore::save(const ChatSession& session) {
    if (session.messages.isEmpty())
        return;
    writer.write(session);

    const auto existing = std::find_if(list.begin(), list.end(),
                                       [&](const ChatSession& s) { return s.id == session.id; });
    if (existing != list.end()) {
        *existing = session;
    } else {
        list.append(session);
    }
    // Re-sorting after every save moves a session to the front once its updatedAt is the newest.
    sortNewestFirst(list);
    emit sessionsChanged();
}

void ChatLogStore::flush() {
    writer.flush();
}

void ChatLogStore::deleteSession(const QUuid& id) {
    flush();
    // The result of the removal is ignored, and the entry leaves the list either way.
    QFile::remove(filePath(id));
    list.removeIf([&](const ChatSession& session) { return session.id == id; });
    emit sessionsChanged();
}

void ChatLogStore::deleteAll() {
    flush();
    for (const ChatSession& session : list)
        QFile::remove(filePath(session.id));
    list.clear();
    emit sessionsChanged();
}

QString ChatLogStore::filePath(const QUuid& id) const {
    return folder + u'/' + sessionFileName(id);
}

}  // namespace kiroa
