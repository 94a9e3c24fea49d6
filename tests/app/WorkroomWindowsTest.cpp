/*
 * Offscreen tests of WorkroomWindows over the real conversation engine and chat log from
 * EngineTest. windows() builds the agent and the windows on first use and reuses them after that.
 * saved writes a session three days old, and open selects a session's row by its id and presses
 * the open button. The tests cover three things. The history window is reused and lists the folder
 * anew each time it opens. Opening a session loads it into the engine, asking first only when the
 * live chat already holds messages. The agent panel is reused at its fixed size.
 */
#include "agent/WorkspaceAgent.h"
#include "app/WorkroomWindows.h"
#include "conversation/EngineFixture.h"
#include "history/ChatSessionFile.h"
#include "panels/AgentPanelView.h"
#include "panels/ChatHistoryView.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDialogService.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;

// Ids and texts: what a reload from the file keeps (dates lose their fractions of a second).
QStringList linesOf(const QList<ChatMessage>& messages) {
    QStringList lines;
    for (const ChatMessage& message : messages)
        lines.append(message.id.toString() + u' ' + message.text);
    return lines;
}

// The two windows over the real engine and its chat log, offscreen.
class WorkroomWindowsTest : public test::EngineTest {
protected:
    WorkroomWindows& windows() {
        if (!built) {
            // The agent is made first because WorkroomWindows takes a reference to it.
            agent = std::make_unique<WorkspaceAgent>(config,
                                                     WorkspaceAgentOptions{.paths = home.paths()});
            built = std::make_unique<WorkroomWindows>(conversation(), logStore(), *agent, dialogs,
                                                      revealer, QColor(Qt::magenta),
                                                      [this] { ++chatShown; });
        }
        return *built;
    }

    ChatSession saved(const QString& question) {
        // The session is dated three days back, and only its first message's text is replaced.
        ChatSession session = test::sessionOf(2, QDateTime::currentDateTimeUtc().addDays(-3));
        session.messages[0].text = question;
        logStore().save(session);
        // Flushed so the file is on disk before the history window reads the folder.
        logStore().flush();
        return session;
    }

    int listed() {
        return windows().historyWindow()->findChild<QListWidget*>(u"sessionList"_s)->count();
    }

    // Selects the session's row and presses この会話を開く.
    void open(const QUuid& id) {
        auto* list = windows().historyWindow()->findChild<QListWidget*>(u"sessionList"_s);
        for (int row = 0; row < list->count(); ++row) {
            // Rows carry the session id under Qt::UserRole + 1; with no matching row, the current
            // row stays as it was.
            if (list->item(row)->data(Qt::UserRole + 1).toUuid() == id)
                list->setCurrentRow(row);
        }
        windows().historyWindow()->findChild<QPushButton*>(u"openSessionButton"_s)->click();
        // Lets queued work from the click run before the test checks the result.
        QCoreApplication::processEvents();
    }

    test::ScriptedDialogService dialogs;
    test::FakeFileRevealer revealer;
    std::unique_ptr<WorkspaceAgent> agent;
    std::unique_ptr<WorkroomWindows> built;
    int chatShown = 0;
};

TEST_F(WorkroomWindowsTest, TheHistoryWindowIsReusedAndReadsTheFolderEachTimeItOpens) {
    saved(u"ひとつめ"_s);
    windows().openHistory();
    ChatHistoryView* window = windows().historyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), u"Kiroa — チャット履歴"_s);
    EXPECT_EQ(window->size(), QSize(680, 460));
    EXPECT_EQ(listed(), 1);

    window->close();
    // A session file copied in while the window was closed.
    const ChatSession other = test::sessionOf(2, QDateTime::currentDateTimeUtc().addDays(-1));
    {
        ChatLogStore elsewhere(home.paths());
        elsewhere.save(other);
        elsewhere.flush();
    }
    windows().openHistory();
    EXPECT_EQ(windows().historyWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(listed(), 2);
}

TEST_F(WorkroomWindowsTest, OpeningASessionLoadsItIntoTheEngineAndShowsHerAskingOnlyOverALiveChat) {
    const ChatSession past = saved(u"むかしの話"_s);
    windows().openHistory();
    open(past.id);
    EXPECT_TRUE(dialogs.asked.isEmpty());
    // Compared by ids and texts, because the dates reloaded from the file lose their fractions of
    // a second.
    EXPECT_EQ(linesOf(conversation().messages()), linesOf(past.messages));
    EXPECT_EQ(chatShown, 1);

    // Now the live chat holds messages: she asks, and キャンセル keeps the live chat.
    conversation().resetConversation();
    gateway.enqueue(test::chatPath, test::spokenReply(u"やっほー"_s));
    sendAndWait(u"いまの話"_s);
    const QList<ChatMessage> live = conversation().messages();
    // Answer 1 is キャンセル: the live chat and the show count must stay unchanged.
    dialogs.alertAnswers = {1};
    open(past.id);
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(conversation().messages(), live);
    EXPECT_EQ(chatShown, 1);

    // Answer 0 goes ahead: the past session replaces the live chat and the chat is shown again.
    dialogs.alertAnswers = {0};
    open(past.id);
    EXPECT_EQ(linesOf(conversation().messages()), linesOf(past.messages));
    EXPECT_EQ(chatShown, 2);
}

TEST_F(WorkroomWindowsTest, TheAgentPanelIsReusedAtItsSize) {
    windows().openAgent();
    AgentPanelView* panel = windows().agentWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), u"Kiroa — 資料作成エージェント"_s);
    EXPECT_EQ(panel->size(), QSize(660, 460));
    // The panel opens at 660×460 and cannot be made smaller than 620×420.
    EXPECT_EQ(panel->minimumSize(), QSize(620, 420));
    panel->close();
    windows().openAgent();
    EXPECT_EQ(windows().agentWindow(), panel);
    EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace kiroa
