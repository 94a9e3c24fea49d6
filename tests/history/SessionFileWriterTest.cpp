// Session files written in the background: in order, never going back to an older state, and
// nothing lost when the writer goes away.
#include "SessionFixture.h"
#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"
#include "history/SessionFileWriter.h"
#include "support/FileChecks.h"
#include "support/RunTask.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// The log folder is relative to the temporary home, so folder() and fileOf() always point inside
// the fresh TempHome each test gets.
const QString logDir = QStringLiteral(".config/kiroa/chatlogs");

// A session of `count` messages, each one more than the last snapshot had.
ChatSession grownTo(const QUuid& id, int count) {
    // startedAt is fixed and updatedAt moves one second per message, so every snapshot differs
    // from the last in its timestamp as well as its messages; for example, grownTo(id, 40) has
    // updatedAt 01:00:40.
    ChatSession session{.id = id,
                        .startedAt = test::utcTime(1, 0, 0),
                        .updatedAt = test::utcTime(1, 0, 0).addSecs(count)};
    for (int i = 0; i < count; ++i) {
        session.messages.append(
            {.id = QUuid::fromString(
                 QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QChar(u'0'))),
             .role = i % 2 ? ChatMessage::Role::assistant : ChatMessage::Role::user,
             .text = QStringLiteral("message %1 ").repeated(20).arg(i),
             .date = session.updatedAt});
    }
    return session;
}

class SessionFileWriterTest : public ::testing::Test {
protected:
    // The absolute path of the log folder under the temporary home.
    QString folder() const { return home.path(logDir); }
    QByteArray fileOf(const QUuid& id) const {
        return home.read(logDir + u'/' + sessionFileName(id));
    }

    test::TempHome home;
};

TEST_F(SessionFileWriterTest, WritesInTheOrderQueuedAndTheNewestSnapshotWins) {
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    QList<QUuid> reported;
    SessionFileWriter writer(folder());
    // Snapshots of the first session may be merged, so only the order of the first report and the
    // single report of the second are checked below, not a report per write.
    QObject::connect(&writer, &SessionFileWriter::written, &writer,
                     [&](const QUuid& id, bool succeeded) {
                         EXPECT_TRUE(succeeded);
                         reported.append(id);
                     });
    for (int count = 1; count <= 40; ++count) {
        writer.write(grownTo(first, count));
        if (count == 2)
            writer.write(grownTo(second, 1));
    }
    // The checks below rely on flush having finished every queued write and delivered its written
    // signal.
    writer.flush();

    EXPECT_EQ(fileOf(first), encodeSession(grownTo(first, 40)));
    EXPECT_EQ(fileOf(second), encodeSession(grownTo(second, 1)));
    // The folder must be owner-only (0700) and each session file owner read/write only (0600).
    EXPECT_EQ(test::fileMode(folder()), 0700u);
    EXPECT_EQ(test::fileMode(folder() + u'/' + sessionFileName(first)), 0600u);
    // The first queued goes first and the second is written once.
    ASSERT_GE(reported.size(), 2);
    EXPECT_EQ(reported.first(), first);
    EXPECT_EQ(reported.count(second), 1);
}

TEST_F(SessionFileWriterTest, OutcomesArriveWithoutAFlushThroughTheEventLoop) {
    SessionFileWriter writer(folder());
    std::optional<bool> outcome;
    QObject::connect(&writer, &SessionFileWriter::written, &writer,
                     [&](const QUuid&, bool succeeded) { outcome = succeeded; });
    // A plain file sits where the folder should be, so creating it fails and the outcome must be
    // false.
    home.write(logDir, "a file in the way");
    writer.write(grownTo(QUuid::createUuid(), 1));
    // No flush is called, so the outcome can only come through the event loop that waitUntil keeps
    // running, within ten seconds.
    EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(10)));
    EXPECT_EQ(outcome, false);
}

// Four snapshots of 1000 to 1003 messages are queued and the writer is destroyed at once; its
// destruction must still leave the newest on disk.
TEST_F(SessionFileWriterTest, WhatIsQueuedIsWrittenBeforeTheWriterIsGone) {
    const QUuid id = QUuid::createUuid();
    {
        SessionFileWriter writer(folder());
        for (int count = 1000; count <= 1003; ++count)
            writer.write(grownTo(id, count));
    }
    EXPECT_EQ(fileOf(id), encodeSession(grownTo(id, 1003)));
}

// ChatLogStore saves through the background writer, so reload and deleteSession must wait for the
// pending saves. Otherwise reload would read an older file, or a late write would bring back a
// deleted session.
TEST_F(SessionFileWriterTest, TheStoreReloadsAndDeletesOnlyAfterItsSavesAreWritten) {
    const QUuid id = QUuid::createUuid();
    {
        ChatLogStore store(home.paths());
        for (int count = 1; count <= 30; ++count)
            store.save(grownTo(id, count * 10));
        store.reload();
        // Equal to the 300-message snapshot only if all thirty saves landed before the reload read
        // the folder.
        EXPECT_EQ(store.sessions(), QList<ChatSession>{grownTo(id, 300)});

        for (int count = 31; count <= 40; ++count)
            store.save(grownTo(id, count * 10));
        store.deleteSession(id);
        // The ten saves queued just before the delete must not recreate the file afterwards.
        EXPECT_TRUE(QDir(folder()).isEmpty());

        store.save(grownTo(id, 500));
    }
    // Quitting right after a turn: its save is on disk.
    EXPECT_EQ(ChatLogStore(home.paths()).sessions(), QList<ChatSession>{grownTo(id, 500)});
}

}  // namespace
}  // namespace kiroa
