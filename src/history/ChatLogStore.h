#pragma once

#include "history/ChatSession.h"
#include "history/SessionFileWriter.h"
#include "support/AppPaths.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace kiroa {

// Every past conversation, one file per session in ~/.config/kiroa/chatlogs, listed newest
// first. Files that cannot be read (anything but a regular file of a sane size, or not a
// session) are skipped. Files are written in the background and the list is updated at once;
// failed writes or removals leave the list updated all the same, and saveFinished() says whether
// a file was written.
class ChatLogStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kiroa::ChatSession> sessions READ sessions NOTIFY sessionsChanged)

public:
    // Creates the folder (owner-only) when it is missing, then reloads unless `reloadLater`
    // (the list stays empty until `reload`).
    explicit ChatLogStore(const AppPaths& paths, bool reloadLater = false,
                          QObject* parent = nullptr);
    ~ChatLogStore() override;

    // Sorted by `updatedAt`, newest first.
    const QList<ChatSession>& sessions() const { return list; }
    const QString& dir() const { return folder; }

    // Rebuilds the list from the "*.json" files of the folder, once every save has been written;
    // a session's identity is the id in its file, so two copies of one file give two entries.
    void reload();
    // Inserts or replaces the session in the list and queues its file to be written atomically
    // and owner-only (creating the folder again when it went missing). A session without messages
    // is neither written nor listed.
    void save(const ChatSession& session);
    // Returns once every save has been written and its saveFinished() emitted.
    void flush();
    // These wait for the saves too, so no file comes back after its removal.
    void deleteSession(const QUuid& id);
    // Removes the files of the listed sessions only; other files in the folder stay.
    void deleteAll();

signals:
    void sessionsChanged();
    // A session's file was written, or could not be.
    void saveFinished(QUuid id, bool written);

private:
    QString filePath(const QUuid& id) const;

    QString folder;
    QList<ChatSession> list;
    SessionFileWriter writer;
};

}  // namespace kiroa
