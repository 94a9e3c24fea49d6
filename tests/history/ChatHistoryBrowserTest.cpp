/*
 * Exercises the history browser on top of a log store in a temporary home. The fixture saves three
 * one-message sessions an hour apart and flushes them, so their files exist before the browser is
 * queried. Tests then select, delete, reload, or save through the store, and check the browser's
 * selection, session list, count text and signals. The last test shows that the browser follows
 * store saves without an explicit reload.
 */
#include "history/ChatHistoryBrowser.h"
#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"
#include "support/TempHome.h"

#include <QFile>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Start, update and the single message share one UTC time at the given hour, so ordering by update
// time follows the hour. Each call makes fresh random ids.
ChatSession sessionAt(int hour, const QString& text) {
    const QDateTime at(QDate(2025, 3, 3), QTime(hour, 0), QTimeZone::utc());
    return ChatSession{.id = QUuid::createUuid(),
                       .startedAt = at,
                       .updatedAt = at,
                       .messages = {{.id = QUuid::createUuid(),
                                     .role = ChatMessage::Role::user,
                                     .text = text,
                                     .date = at}}};
}

// Three saved sessions: "old" (1:00), "middle" (2:00), "new" (3:00).
class ChatHistoryBrowserTest : public ::testing::Test {
protected:
    ChatHistoryBrowserTest() {
        for (const ChatSession& session : {old, middle, newest})
            store.save(session);
        store.flush();
    }

    // Declaration order matters: the store is built from home's paths and the browser from the
    // store, so these three must stay in this order.
    test::TempHome home;
    ChatLogStore store{home.paths()};
    ChatHistoryBrowser browser{store};
    ChatSession old = sessionAt(1, QStringLiteral("old"));
    ChatSession middle = sessionAt(2, QStringLiteral("middle"));
    ChatSession newest = sessionAt(3, QStringLiteral("new"));
};

TEST_F(ChatHistoryBrowserTest, DeletingMovesTheSelectionOnlyWhenTheSelectedSessionGoes) {
    struct Case {
        const char* name;
        QUuid selected;
        QUuid deleted;
        std::optional<QUuid> expected;
    };
    // Deleting the selected session moves the selection to the next newest, or to the newest when
    // the oldest went. Deleting any other session keeps the selection where it was.
    const Case cases[] = {
        {"selected newest goes: the next newest", newest.id, newest.id, middle.id},
        {"selected oldest goes: the newest", old.id, old.id, newest.id},
        {"another goes: selection kept", old.id, middle.id, old.id},
        {"the newest goes while another is selected", middle.id, newest.id, middle.id},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case saves all three sessions again, undoing the previous case's deletion, so
        // exactly two remain afterwards and the count reads "2件".
        for (const ChatSession& session : {old, middle, newest})
            store.save(session);
        store.flush();
        browser.select(c.selected);
        browser.deleteSession(c.deleted);
        EXPECT_EQ(browser.selectedId(), c.expected);
        EXPECT_FALSE(browser.session(c.deleted));
        // The session's file must also be gone from the store folder, under the name that
        // sessionFileName gives.
        EXPECT_FALSE(QFile::exists(store.dir() + u'/' + sessionFileName(c.deleted)));
        EXPECT_EQ(browser.countText(), QStringLiteral("2件"));
    }
}

TEST_F(ChatHistoryBrowserTest, DeletingTheLastSessionLeavesNothingSelected) {
    // deleteAll first removes the fixture's three sessions, so after deleting the one saved here
    // nothing is left to move the selection to.
    browser.deleteAll();
    store.save(old);
    browser.select(old.id);
    browser.deleteSession(old.id);
    EXPECT_EQ(browser.selectedId(), std::nullopt);
    EXPECT_EQ(browser.countText(), QStringLiteral("0件"));
}

TEST_F(ChatHistoryBrowserTest, DeleteAllClearsTheSelectionAndLeavesForeignFiles) {
    // A file in the store folder that does not decode as a session; deleteAll must leave it on
    // disk.
    const QString foreign = store.dir() + QStringLiteral("/broken.json");
    QFile file(foreign);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not a session");
    file.close();
    browser.select(middle.id);
    QSignalSpy selection(&browser, &ChatHistoryBrowser::selectionChanged);

    browser.deleteAll();

    EXPECT_EQ(browser.selectedId(), std::nullopt);
    // The spy is attached after select, so exactly one change is counted, the one from deleteAll.
    EXPECT_EQ(selection.count(), 1);
    EXPECT_TRUE(browser.sessions().isEmpty());
    EXPECT_TRUE(QFile::exists(foreign));
}

TEST_F(ChatHistoryBrowserTest, ASessionRemovedBehindItsBackShowsNothingButKeepsTheSelection) {
    browser.select(middle.id);
    // The file is removed without going through the store. After reload the id stays selected but
    // resolves to no session, and old and newest remain for a count of two.
    ASSERT_TRUE(QFile::remove(store.dir() + u'/' + sessionFileName(middle.id)));
    QSignalSpy changed(&browser, &ChatHistoryBrowser::sessionsChanged);

    browser.reload();

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(browser.selectedId(), middle.id);
    EXPECT_EQ(browser.selectedSession(), std::nullopt);
    EXPECT_EQ(browser.countText(), QStringLiteral("2件"));
}

TEST_F(ChatHistoryBrowserTest, FollowsSavesAtOnceNewestFirst) {
    QSignalSpy changed(&browser, &ChatHistoryBrowser::sessionsChanged);
    // A copy of old updated a minute after newest, so it moves to the top of the newest-first
    // list; it also carries one extra message.
    ChatSession later = old;
    later.updatedAt = newest.updatedAt.addSecs(60);
    later.messages.append({.id = QUuid::createUuid(),
                           .role = ChatMessage::Role::assistant,
                           .text = QStringLiteral("おかえり"),
                           .date = later.updatedAt});
    browser.select(old.id);

    // Only save is called, with no flush or reload. The browser's list changes at once and emits
    // exactly one signal.
    store.save(later);

    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(browser.sessions().first().id, old.id);
    EXPECT_EQ(browser.selectedSession(), later);
    EXPECT_EQ(browser.countText(), QStringLiteral("3件"));
}

}  // namespace
}  // namespace kiroa
