#pragma once

#include "history/ChatSession.h"
#include "support/AppPaths.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

namespace kiroa {

// Every past conversation, one file per session in ~/.config/kiroa/chatlogs, listed newest
// first. Files that cannot be read (anything but a regular file of a sane size, or not a
// session) are skipped; failed writes or removals leave the list updated all the same, and save()
// says whether its file was written.
class ChatLogStore final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<kiroa::ChatSession> sessions READ sessions NOTIFY sessionsChanged)

public:
    // Creates the folder (owner-only) when it is missing, then reloads.
    explicit ChatLogStore(const AppPaths& paths, QObject* parent = nullptr);
    ~ChatLogStore() override;

    // Sorted by `updatedAt`, newest first.
    const QList<ChatSession>& sessions() const { return list; }
    const QString& dir() const { return folder; }

    // Rebuilds the list from the "*.json" files of the folder; a session's identity is the id in
    // its file, so two copies of one file give two entries.
    void reload();
    // Writes the session's file atomically and owner-only (creating the folder again when it
    // went missing), and inserts or replaces it in the list. Returns false when the file could
    // not be written. A session without messages is neither written nor listed.
    bool save(const ChatSession& session);
    void deleteSession(const QUuid& id);
    // Removes the files of the listed sessions only; other files in the folder stay.
    void deleteAll();

signals:
    void sessionsChanged();

private:
    QString filePath(const QUuid& id) const;

    QString folder;
    QList<ChatSession> list;
};

}  // namespace kiroa
