/*
 * Tests the chat history window against a ChatLogStore in a temporary home, read through a
 * ChatHistoryBrowser. The fixture saves three sessions at increasing hours and flushes them to
 * disk. It also hooks the view's onOpen callback to a recorded list and hasCurrentMessages to a
 * flag. Confirmation alerts go through a scripted dialog service, which records each question and
 * answers from a queue only once events are processed, so tests call settle() before checking
 * outcomes. A last fixture runs the real conversation engine and checks that the window tracks
 * sessions saved while it is open.
 */
#include "PanelShots.h"
#include "conversation/EngineFixture.h"
#include "history/ChatHistoryBrowser.h"
#include "history/ChatLogStore.h"
#include "history/ChatSessionFile.h"
#include "panels/ChatHistoryView.h"
#include "support/FakePlatform.h"
#include "support/ScriptedDialogService.h"
#include "support/TempHome.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimeZone>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace Qt::Literals::StringLiterals;

const QString shots = QStringLiteral(KIROA_SCREENSHOT_DIR);
const QColor accent(0xff, 0x7e, 0xb3);

// The messages and both timestamps all share one UTC instant chosen by the hour, so a later hour
// gives a newer session. Roles alternate from user at index 0, and the artifact path is set on the
// last message.
ChatSession conversation(int hour, const QList<QString>& lines,
                         std::optional<QString> artifact = std::nullopt) {
    const QDateTime at(QDate(2025, 3, 3), QTime(hour, 5), QTimeZone::utc());
    ChatSession session{.id = QUuid::createUuid(), .startedAt = at, .updatedAt = at};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        session.messages.append(
            {.id = QUuid::createUuid(),
             .role = i % 2 == 0 ? ChatMessage::Role::user : ChatMessage::Role::assistant,
             .text = lines[i],
             .date = at});
    }
    if (artifact)
        session.messages.last().artifactPath = artifact;
    return session;
}

// Each row stores the session id under Qt::UserRole + 1; Qt::UserRole itself holds the subtitle.
QList<QUuid> listedIds(QListWidget* list) {
    QList<QUuid> ids;
    for (int row = 0; row < list->count(); ++row)
        ids.append(list->item(row)->data(Qt::UserRole + 1).toUuid());
    return ids;
}

// The window over three saved conversations, offscreen; alerts answer from a script.
class ChatHistoryViewTest : public ::testing::Test {
protected:
    ChatHistoryViewTest() {
        // Hours 1, 2 and 3 make newest the latest, so it should be listed first. The view member
        // already exists when these saves run.
        for (const ChatSession& session : {old, middle, newest})
            store.save(session);
        // Flushing writes the sessions to disk, so files() and later file checks see them.
        store.flush();
        view.onOpen = [this](const ChatSession& session) { opened.append(session); };
        view.hasCurrentMessages = [this] { return liveChatHasMessages; };
        view.resize(680, 460);
        view.show();
    }

    template <typename T>
    T* find(const QString& name) {
        T* found = view.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }

    QListWidget* list() { return find<QListWidget>(u"sessionList"_s); }
    void clickRow(int row) { list()->setCurrentRow(row); }
    // Lets the scripted alerts answer.
    void settle() { QCoreApplication::processEvents(); }
    // Lists session file names sorted by name; tests use it to prove that a cancelled alert
    // removed nothing.
    QStringList files() const { return QDir(store.dir()).entryList(QDir::Files, QDir::Name); }

    test::TempHome home;
    ChatLogStore store{home.paths()};
    ChatHistoryBrowser browser{store};
    test::ScriptedDialogService dialogs;
    test::FakeFileRevealer revealer;
    ChatHistoryView view{browser, dialogs, revealer, accent};
    ChatSession old = conversation(1, {u"むかしの話"_s, u"なつかしいね"_s});
    // The two-line first message checks that the title uses only its first line. The reply holds
    // markup-like text to check that it is shown literally, and the session carries an artifact
    // path for the reveal link.
    ChatSession middle = conversation(2, {u"企画書を作って\n短めで"_s, u"できたよ <b>&amp;</b>"_s},
                                      u"/home/u/Kiroa/企画書.html"_s);
    ChatSession newest = conversation(3, {u"こんにちは"_s});
    QList<ChatSession> opened;
    bool liveChatHasMessages = false;
};

TEST_F(ChatHistoryViewTest, ListsSessionsNewestFirstAndShowsTheSelectedOne) {
    EXPECT_EQ(find<QLabel>(u"sessionCount"_s)->text(), u"3件"_s);
    EXPECT_EQ(listedIds(list()), (QList<QUuid>{newest.id, middle.id, old.id}));
    EXPECT_EQ(list()->item(1)->text(), u"企画書を作って"_s);
    EXPECT_EQ(list()->item(1)->data(Qt::UserRole).toString(), middle.subtitle());
    EXPECT_TRUE(find<QLabel>(u"noSelection"_s)->isVisible());

    clickRow(1);
    EXPECT_EQ(browser.selectedId(), middle.id);
    EXPECT_EQ(find<QLabel>(u"detailTitle"_s)->text(), u"企画書を作って"_s);
    EXPECT_EQ(find<QLabel>(u"detailSubtitle"_s)->text(), middle.subtitle());
    auto* transcript = find<QTextBrowser>(u"transcript"_s);
    EXPECT_TRUE(transcript->isVisible());
    EXPECT_TRUE(transcript->toPlainText().contains(u"企画書を作って\n短めで"_s));
    EXPECT_TRUE(transcript->toPlainText().contains(u"企画書.html"_s));
    EXPECT_TRUE(transcript->toPlainText().contains(u"できたよ <b>&amp;</b>"_s))
        << "message text is shown as typed, never read as markup";

    // The link reveals the file the conversation made.
    emit transcript->anchorClicked(QUrl(u"artifact:1"_s));
    EXPECT_EQ(revealer.revealed, QStringList{u"/home/u/Kiroa/企画書.html"_s});
}

TEST_F(ChatHistoryViewTest, OpensAtOnceWhenTheLiveChatIsEmptyAndAsksOtherwise) {
    // Row 2 is old, the oldest session.
    clickRow(2);
    find<QPushButton>(u"openSessionButton"_s)->click();
    settle();
    EXPECT_TRUE(dialogs.asked.isEmpty());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], old);

    liveChatHasMessages = true;
    // Answer 0 picks the first button, the switch button, so the session opens after the alert.
    dialogs.alertAnswers = {0};
    find<QPushButton>(u"openSessionButton"_s)->click();
    // The alert has not been answered yet, because no events have been processed.
    EXPECT_EQ(opened.size(), 1) << "nothing happens before the answer";
    settle();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].text, u"今の会話からこの会話に切り替えますか？"_s);
    EXPECT_EQ(dialogs.asked[0].informativeText, u"今の会話は履歴に保存されます。"_s);
    EXPECT_EQ(dialogs.asked[0].buttons, (QStringList{u"切り替える"_s, u"キャンセル"_s}));
    EXPECT_EQ(opened.size(), 2);
}

TEST_F(ChatHistoryViewTest, ReturnOnARowOpensItAndDeleteAsksToRemoveIt) {
    view.activateWindow();
    list()->setFocus();
    clickRow(2);
    QTest::keyClick(list(), Qt::Key_Return);
    settle();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].id, old.id);

    dialogs.alertAnswers = {0};
    // Delete on the focused list asks first; answer 0 confirms, and the list drops old.
    QTest::keyClick(list(), Qt::Key_Delete);
    settle();
    ASSERT_EQ(dialogs.asked.size(), 1);
    EXPECT_EQ(dialogs.asked[0].text, u"この会話を削除しますか？"_s);
    EXPECT_EQ(listedIds(list()), (QList<QUuid>{newest.id, middle.id}));
}

// Each of three flows is run twice, once with answer 1 (the Cancel button) and once with -1 (the
// dialog closed). All six runs must leave the open list empty and the files, rows and selection
// unchanged.
TEST_F(ChatHistoryViewTest, CancelInAnyAlertLeavesFilesListAndSelectionUnchanged) {
    liveChatHasMessages = true;
    clickRow(1);
    const QStringList filesBefore = files();
    const QList<QUuid> listBefore = listedIds(list());
    struct Flow {
        const char* name;
        std::function<void()> start;
        QString question;
    };
    const Flow flows[] = {
        {"open", [&] { find<QPushButton>(u"openSessionButton"_s)->click(); },
         u"今の会話からこの会話に切り替えますか？"_s},
        {"delete one", [&] { find<QToolButton>(u"deleteSessionButton"_s)->click(); },
         u"この会話を削除しますか？"_s},
        {"delete all", [&] { find<QToolButton>(u"deleteAllButton"_s)->click(); },
         u"すべての会話ログを削除しますか？"_s},
    };
    for (const Flow& flow : flows) {
        for (const int answer : {1, -1}) {
            SCOPED_TRACE(std::string(flow.name) + (answer == 1 ? " / キャンセル" : " / closed"));
            dialogs.asked.clear();
            dialogs.alertAnswers = {answer};
            flow.start();
            settle();
            ASSERT_EQ(dialogs.asked.size(), 1);
            EXPECT_EQ(dialogs.asked[0].text, flow.question);
            EXPECT_EQ(dialogs.asked[0].buttons.last(), u"キャンセル"_s);
            EXPECT_EQ(dialogs.asked[0].cancelButton, 1);
            EXPECT_TRUE(opened.isEmpty());
            EXPECT_EQ(files(), filesBefore);
            EXPECT_EQ(listedIds(list()), listBefore);
            EXPECT_EQ(browser.selectedId(), middle.id);
            EXPECT_EQ(list()->currentRow(), 1);
        }
    }
}

TEST_F(ChatHistoryViewTest, DeletingTheSelectedSessionSelectsTheNewestAndOthersKeepIt) {
    clickRow(0);
    dialogs.alertAnswers = {0};
    // Deleting the selected newest session moves the selection to the first remaining row, middle.
    find<QToolButton>(u"deleteSessionButton"_s)->click();
    settle();
    EXPECT_EQ(dialogs.asked.last().informativeText, u"この操作は取り消せません。"_s);
    EXPECT_EQ(listedIds(list()), (QList<QUuid>{middle.id, old.id}));
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_EQ(find<QLabel>(u"detailTitle"_s)->text(), middle.title());
    EXPECT_FALSE(QFile::exists(store.dir() + u'/' + sessionFileName(newest.id)));

    // Deleting another one from its row's menu keeps the selection.
    clickRow(1);
    // After old is selected at row 1, saving newest again puts it back on top. This shifts middle
    // to row 1, where the context menu is opened.
    store.save(newest);
    dialogs.alertAnswers = {0};
    // The signal is emitted at the centre of row 1, so the menu acts on middle, not on the
    // selected old.
    emit list()->customContextMenuRequested(list()->visualItemRect(list()->item(1)).center());
    auto* menu = view.findChild<QMenu*>(u"sessionMenu"_s);
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(u"deleteSessionAction"_s)->trigger();
    // The menu is closed after the trigger, since the test does not pick an item by clicking.
    menu->close();
    settle();
    EXPECT_EQ(listedIds(list()), (QList<QUuid>{newest.id, old.id}));
    EXPECT_EQ(browser.selectedId(), old.id);
    EXPECT_EQ(list()->currentItem()->data(Qt::UserRole + 1).toUuid(), old.id);
    EXPECT_EQ(find<QLabel>(u"sessionCount"_s)->text(), u"2件"_s);

    dialogs.alertAnswers = {0};
    // Deleting everything empties the list and clears the browser's selection.
    find<QToolButton>(u"deleteAllButton"_s)->click();
    settle();
    EXPECT_EQ(find<QLabel>(u"sessionCount"_s)->text(), u"0件"_s);
    EXPECT_TRUE(find<QLabel>(u"emptyHistory"_s)->isVisible());
    EXPECT_TRUE(find<QLabel>(u"noSelection"_s)->isVisible());
    EXPECT_EQ(browser.selectedId(), std::nullopt);
}

TEST_F(ChatHistoryViewTest, ASessionFileDeletedBehindItsBackLeavesThePlaceholder) {
    clickRow(1);
    // The file is removed outside the store, and the view sees this only after reload.
    ASSERT_TRUE(QFile::remove(store.dir() + u'/' + sessionFileName(middle.id)));
    find<QToolButton>(u"reloadButton"_s)->click();
    EXPECT_EQ(find<QLabel>(u"sessionCount"_s)->text(), u"2件"_s);
    EXPECT_TRUE(find<QLabel>(u"noSelection"_s)->isVisible());
    EXPECT_EQ(list()->currentRow(), -1);
    // The header buttons of a session that is gone do nothing.
    view.openSession(middle.id);
    settle();
    EXPECT_TRUE(opened.isEmpty());

    find<QToolButton>(u"openLogFolderButton"_s)->click();
    EXPECT_EQ(revealer.opened, QList<QUrl>{QUrl::fromLocalFile(store.dir())});
}

TEST_F(ChatHistoryViewTest, AHundredThousandCharacterMessageShowsQuicklyAndScrolls) {
    ChatSession huge = conversation(4, {u"長い文章を貼るね"_s, QString(100000, u'あ')});
    // Saved at hour 4, this session is the newest, so it sits at row 0.
    store.save(huge);
    QElapsedTimer shown;
    shown.start();
    clickRow(0);
    QCoreApplication::processEvents();
    auto* transcript = find<QTextBrowser>(u"transcript"_s);
    transcript->verticalScrollBar()->setValue(transcript->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    const qint64 elapsed = shown.elapsed();
    // RecordProperty adds the timing to gtest's XML report as well as printing it.
    RecordProperty("huge_message_ms", QString::number(elapsed).toStdString());
    std::printf("100000-character message shown and scrolled in %lld ms\n",
                static_cast<long long>(elapsed));
    // The timing covers selecting the row, laying out the transcript and scrolling to its end,
    // bounded at 3 s.
    EXPECT_LT(elapsed, 3000);
    EXPECT_GT(transcript->verticalScrollBar()->maximum(), 1000);
}

TEST(ChatHistoryShots, EmptyAndFilledInLightAndDark) {
    test::TempHome home;
    ChatLogStore store{home.paths()};
    ChatHistoryBrowser browser{store};
    test::ScriptedDialogService dialogs;
    test::FakeFileRevealer revealer;
    auto window = [&] {
        return std::make_unique<ChatHistoryView>(browser, dialogs, revealer, accent);
    };
    // The empty shot is taken first, before any session is saved.
    test::shootInBothThemes(shots, u"chat_history_empty"_s, QSize(680, 460), window);

    store.save(conversation(
        9, {u"おはよう！今日の予定を教えて"_s, u"おはよう🌸 10時から打ち合わせだよ"_s}));
    store.save(conversation(11,
                            {u"カフェの新メニュー企画書を作って\n季節限定で"_s,
                             u"できたよ🌸 「春の新メニュー企画書」を保存したよ！"_s, u"ありがとう"_s,
                             u"どういたしまして。ほかにも手伝えることがあったら言ってね"_s},
                            u"/home/u/Kiroa/春の新メニュー企画書.html"_s));
    store.save(conversation(13, {u"疲れたなあ"_s, u"おつかれさま。少し休もう？"_s}));
    browser.select(store.sessions().at(1).id);
    test::shootInBothThemes(shots, u"chat_history_filled"_s, QSize(680, 460), window);
}

// The window beside the real engine: what she saves shows at once.
class ChatHistoryWithEngine : public test::EngineTest {};

// One exchange with the engine must show up as one listed session. Its title is the first line of
// the sent text, and its subtitle ends with the message count: the sent message plus the reply
// makes 2.
TEST_F(ChatHistoryWithEngine, TheCountAndListFollowTheEngineWhileTheWindowIsOpen) {
    ChatHistoryBrowser browser{logStore()};
    test::ScriptedDialogService dialogs;
    test::FakeFileRevealer revealer;
    ChatHistoryView view{browser, dialogs, revealer, accent};
    view.show();
    auto* count = view.findChild<QLabel*>(u"sessionCount"_s);
    auto* list = view.findChild<QListWidget*>(u"sessionList"_s);
    ASSERT_TRUE(count && list);
    EXPECT_EQ(count->text(), u"0件"_s);

    gateway.enqueue(test::chatPath, test::spokenReply(u"やっほー！"_s));
    sendAndWait(u"はじめまして\nよろしくね"_s);

    EXPECT_EQ(count->text(), u"1件"_s);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), u"はじめまして"_s);
    EXPECT_TRUE(list->item(0)->data(Qt::UserRole).toString().endsWith(u"・2件"_s));
}

}  // namespace
}  // namespace kiroa
