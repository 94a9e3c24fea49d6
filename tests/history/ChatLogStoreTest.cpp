/*
 * Checks the chat log store against a temporary home. It covers the folder and file permissions,
 * the exact bytes of a saved file, newest-first list order, and the sessionsChanged and
 * saveFinished signals. It also covers reloading from disk, deleting, and behaviour when writing
 * fails or the folder holds entries that are not session files. Tests call flush before looking at
 * files, and saveNow turns a save plus flush into the written flag reported for that session. The
 * in-memory list follows each save even when writing fails, while reload goes back to what is on
 * disk.
 */
#include "SessionFixture.h"
#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"
#include "support/FileChecks.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Relative to the temporary home; home.path turns it into the absolute folder the store is
// expected to use.
const QString logDir = QStringLiteral(".config/kiroa/chatlogs");

// A one-message session started a minute before its update time.
ChatSession sessionUpdatedAt(const QDateTime& updatedAt,
                             const QString& text = QStringLiteral("やあ")) {
    return ChatSession{.id = QUuid::createUuid(),
                       .startedAt = updatedAt.addSecs(-60),
                       .updatedAt = updatedAt,
                       .messages = {{.id = QUuid::createUuid(),
                                     .role = ChatMessage::Role::user,
                                     .text = text,
                                     .date = updatedAt}}};
}

// Saves and waits for the file: what saveFinished() said of it, nothing when no file was written.
std::optional<bool> saveNow(ChatLogStore& store, const ChatSession& session) {
    // Stays empty if no saveFinished arrives for this session's id; the empty-session case relies
    // on that.
    std::optional<bool> outcome;
    const QMetaObject::Connection connection = QObject::connect(
        &store, &ChatLogStore::saveFinished, &store, [&](const QUuid& id, bool written) {
            if (id == session.id)
                outcome = written;
        });
    store.save(session);
    store.flush();
    // The signal is only counted if it arrives during flush, because the connection is removed
    // right after flush returns.
    QObject::disconnect(connection);
    return outcome;
}

QList<QUuid> idsOf(const QList<ChatSession>& sessions) {
    QList<QUuid> ids;
    for (const ChatSession& session : sessions)
        ids.append(session.id);
    return ids;
}

class ChatLogStoreTest : public ::testing::Test {
protected:
    QString logFile(const QString& name) const { return logDir + u'/' + name; }
    QString logFile(const QUuid& id) const { return logFile(sessionFileName(id)); }
    QStringList filesInLog() const {
        // Hidden entries are listed and sorted by name, so a leftover dot file from a failed write
        // would show up in comparisons.
        return QDir(home.path(logDir)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    test::TempHome home;
};

TEST_F(ChatLogStoreTest, CreatesItsPrivateFolderAndWritesTheGoldenFileOwnerOnly) {
    ChatLogStore store(home.paths());
    EXPECT_EQ(store.dir(), home.path(logDir));
    // Owner-only modes: 0700 for the folder and 0600 for the file.
    EXPECT_EQ(test::fileMode(home.path(logDir)), 0700u);

    EXPECT_EQ(saveNow(store, test::goldenSession()), true);
    // The file name is the session id in upper case with a .json suffix.
    const QString name = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json");
    EXPECT_EQ(filesInLog(), QStringList{name});
    EXPECT_EQ(home.read(logFile(name)), test::goldenSessionFile());
    EXPECT_EQ(test::fileMode(home.path(logFile(name))), 0600u);

    // A second store on the same home must read the file back equal to the golden session.
    ChatLogStore reopened(home.paths());
    EXPECT_EQ(reopened.sessions(), QList<ChatSession>{test::goldenSession()});
}

TEST_F(ChatLogStoreTest, SaveInsertsOrReplacesAndKeepsNewestFirst) {
    ChatLogStore store(home.paths());
    int changes = 0;
    QObject::connect(&store, &ChatLogStore::sessionsChanged, &store, [&] { ++changes; });

    // Worked order: older at 1:00 and newer at 2:00 list as newer, older. Moving older to 3:00
    // with a second message puts it first. That is three saves, three sessionsChanged, and still
    // two files, because the third save replaces one by id.
    ChatSession older = sessionUpdatedAt(test::utcTime(1, 0, 0));
    const ChatSession newer = sessionUpdatedAt(test::utcTime(2, 0, 0));
    store.save(older);
    store.save(newer);
    EXPECT_EQ(idsOf(store.sessions()), (QList<QUuid>{newer.id, older.id}));

    older.updatedAt = test::utcTime(3, 0, 0);
    older.messages.append(older.messages.first());
    store.save(older);
    EXPECT_EQ(idsOf(store.sessions()), (QList<QUuid>{older.id, newer.id}));
    EXPECT_EQ(store.sessions().first().messages.size(), 2);
    store.flush();
    EXPECT_EQ(filesInLog().size(), 2);
    EXPECT_EQ(changes, 3);

    // No messages: nothing written, nothing listed, nothing announced.
    ChatSession empty = sessionUpdatedAt(test::utcTime(4, 0, 0));
    empty.messages.clear();
    // A session without messages is neither written, listed, nor reported through saveFinished, so
    // saveNow returns nullopt.
    EXPECT_EQ(saveNow(store, empty), std::nullopt);
    EXPECT_EQ(store.sessions().size(), 2);
    EXPECT_EQ(filesInLog().size(), 2);
    EXPECT_EQ(changes, 3);
}

TEST_F(ChatLogStoreTest, ReloadSkipsWhatIsNotASessionFileSilently) {
    const QByteArray golden = test::goldenSessionFile();
    const ChatSession later = sessionUpdatedAt(test::utcTime(9, 0, 0));
    // Only this file, copy.json, and the file with the golden name decode. The rest fail as their
    // names show: suffix case, an extra suffix, fractional seconds, an unknown role, empty
    // content, or a directory.
    home.write(logFile(later.id), encodeSession(later));
    home.write(logFile(QStringLiteral("copy.json")), golden);
    home.write(logFile(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F.json")), golden);
    home.write(logFile(QStringLiteral("upper.JSON")), golden);
    home.write(logFile(QStringLiteral("backup.json.bak")), golden);
    home.write(logFile(QStringLiteral("fraction.json")),
               QByteArray(golden).replace("05:04:30Z", "05:04:30.5Z"));
    home.write(logFile(QStringLiteral("role.json")),
               QByteArray(golden).replace("\"assistant\"", "\"system\""));
    home.write(logFile(QStringLiteral("empty.json")), "");
    QDir().mkpath(home.path(logFile(QStringLiteral("folder.json"))));

    ChatLogStore store(home.paths());
    // The identity comes from the content: two copies are two entries with one id.
    EXPECT_EQ(idsOf(store.sessions()),
              (QList<QUuid>{later.id, test::goldenSession().id, test::goldenSession().id}));
    EXPECT_EQ(store.sessions()[1], test::goldenSession());
}

TEST_F(ChatLogStoreTest, ReloadPicksUpChangesAndAnnouncesOnce) {
    ChatLogStore store(home.paths());
    int changes = 0;
    QObject::connect(&store, &ChatLogStore::sessionsChanged, &store, [&] { ++changes; });
    for (int hour = 1; hour <= 3; ++hour) {
        const ChatSession session = sessionUpdatedAt(test::utcTime(hour, 0, 0));
        home.write(logFile(session.id), encodeSession(session));
    }
    // Files written directly are not seen until reload, which reports the three new sessions with
    // a single signal.
    store.reload();
    EXPECT_EQ(store.sessions().size(), 3);
    EXPECT_EQ(changes, 1);

    // A folder that cannot be listed gives an empty list.
    QDir(home.path(logDir)).removeRecursively();
    // Once the folder is removed, the store's list becomes empty rather than keeping the three
    // sessions.
    store.reload();
    EXPECT_TRUE(store.sessions().isEmpty());
}

TEST_F(ChatLogStoreTest, DeleteRemovesFilesOfListedSessionsOnly) {
    ChatLogStore store(home.paths());
    const ChatSession first = sessionUpdatedAt(test::utcTime(1, 0, 0));
    const ChatSession second = sessionUpdatedAt(test::utcTime(2, 0, 0));
    const ChatSession third = sessionUpdatedAt(test::utcTime(3, 0, 0));
    for (const ChatSession& session : {first, second, third})
        store.save(session);
    // broken.json is not a listed session, so deleteAll must leave it. Deleting an id that is not
    // listed changes nothing.
    home.write(logFile(QStringLiteral("broken.json")), "{");

    store.deleteSession(second.id);
    store.deleteSession(QUuid::createUuid());
    EXPECT_EQ(idsOf(store.sessions()), (QList<QUuid>{third.id, first.id}));
    EXPECT_FALSE(QFile::exists(home.path(logFile(second.id))));

    store.deleteAll();
    EXPECT_TRUE(store.sessions().isEmpty());
    EXPECT_EQ(filesInLog(), QStringList{QStringLiteral("broken.json")});
    // Reload finds nothing, since the only remaining file does not decode.
    store.reload();
    EXPECT_TRUE(store.sessions().isEmpty());
}

TEST_F(ChatLogStoreTest, SaveInterruptedByAFullDiskLeavesThePreviousFile) {
    ChatLogStore store(home.paths());
    ChatSession session = test::goldenSession();
    EXPECT_EQ(saveNow(store, session), true);
    session.updatedAt = session.updatedAt.addSecs(60);
    // A 4000-character message makes the new encoding far larger than the saved file. The save
    // inside the helper must report false.
    session.messages.append(ChatMessage{.id = QUuid::createUuid(),
                                        .role = ChatMessage::Role::user,
                                        .text = QString(4000, u'長'),
                                        .date = session.updatedAt});
    test::expectFileSurvivesFullDisk(home, logFile(session.id),
                                     [&] { EXPECT_EQ(saveNow(store, session), false); });
    // The list reflects the last save all the same.
    EXPECT_EQ(store.sessions(), QList<ChatSession>{session});
    // Reload reads the file that survived, so the list falls back to the golden session.
    store.reload();
    EXPECT_EQ(store.sessions(), QList<ChatSession>{test::goldenSession()});
}

TEST_F(ChatLogStoreTest, HostileEntriesInTheFolderAreSkippedWithoutHanging) {
    // Beside the golden file lie a FIFO and links to endless devices. Building the store must
    // finish within the helper's limit and list only the golden session.
    home.write(logFile(test::goldenSession().id), test::goldenSessionFile());
    const QString fifo = home.path(logFile(QStringLiteral("fifo.json")));
    test::makeFifo(fifo);
    ASSERT_TRUE(
        QFile::link(QStringLiteral("/dev/zero"), home.path(logFile(QStringLiteral("zero.json")))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/urandom"),
                            home.path(logFile(QStringLiteral("random.json")))));

    QList<ChatSession> loaded;
    ASSERT_TRUE(test::finishesWithin(
        [&] {
            ChatLogStore store(home.paths());
            loaded = store.sessions();
        },
        fifo));
    EXPECT_EQ(loaded, QList<ChatSession>{test::goldenSession()});
}

TEST_F(ChatLogStoreTest, SaveSaysWhenTheFileCouldNotBeWritten) {
    ChatLogStore store(home.paths());
    const ChatSession session = test::goldenSession();
    EXPECT_EQ(saveNow(store, session), true);

    // The folder went missing: it is made again.
    QDir(home.path(logDir)).removeRecursively();
    // After the folder is removed, the next save creates it again and writes the same bytes.
    EXPECT_EQ(saveNow(store, session), true);
    EXPECT_EQ(home.read(logFile(session.id)), test::goldenSessionFile());

    // A file where the folder should be.
    QDir(home.path(logDir)).removeRecursively();
    // A regular file at the folder's path makes the save fail; that file must be left untouched.
    home.write(logDir, "not a folder");
    EXPECT_EQ(saveNow(store, session), false);
    EXPECT_EQ(home.read(logDir), "not a folder");
    // The list still reflects the last save.
    EXPECT_EQ(store.sessions(), QList<ChatSession>{session});
}

TEST_F(ChatLogStoreTest, SaveOnAFullFileSystemFailsAndKeepsTheFileItHad) {
    // A 1 MB tmpfs over the config folder. The test skips when mounting is refused.
    const test::SmallFilesystem disk(home.path(QStringLiteral(".config")), 1 << 20);
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a 1 MB tmpfs is refused here";
    ChatLogStore store(home.paths());
    ChatSession session = test::goldenSession();
    ASSERT_EQ(saveNow(store, session), true);
    // With the disk filled, the 8000-character addition cannot be written. The old bytes must
    // stay, and no other file, hidden ones included, may remain in the folder.
    disk.fill(QStringLiteral("filler"));

    session.messages.append(ChatMessage{.id = QUuid::createUuid(),
                                        .role = ChatMessage::Role::user,
                                        .text = QString(8000, u'長'),
                                        .date = session.updatedAt});
    EXPECT_EQ(saveNow(store, session), false);
    EXPECT_EQ(home.read(logFile(session.id)), test::goldenSessionFile());
    EXPECT_EQ(filesInLog(), QStringList{sessionFileName(session.id)});
}

}  // namespace
}  // namespace kiroa
