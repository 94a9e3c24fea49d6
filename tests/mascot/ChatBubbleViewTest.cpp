/*
 * Exercises ChatBubbleView inside the MascotViewTest fixture, where a ScriptedGateway answers the
 * conversation's chat and transcription requests. Tests drive the Conversation or click the view's
 * widgets, then find widgets by object name and keep only those visible within the bubble.
 * ChildWatch counts widgets added to and deleted from the row containers, to check that a new turn
 * adds rows without rebuilding the earlier ones. startSlowTurn holds a turn in its thinking state
 * for two seconds, so the working display can be inspected before the reply lands.
 */
#include "mascot/BubbleParts.h"
#include "mascot/BubbleViewState.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotViewFixture.h"
#include "mascot/MicButton.h"
#include "support/RunTask.h"

#include <QAbstractButton>
#include <QChildEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::MascotViewTest;
using test::waitUntil;

// Puts a question with two choices and keeps the answer.
QCoro::Task<> ask(Conversation& conversation, std::optional<QString>& answer) {
    // `answer` gets its value only once askUser resumes with a choice or typed text, so callers
    // poll it with waitUntil.
    QString question = QStringLiteral("どっちがいい？");
    QStringList options{QStringLiteral("赤"), QStringLiteral("青")};
    answer = co_await conversation.askUser(std::move(question), std::move(options));
}

// Counts the widgets put into the watched containers and those of their widgets deleted.
class ChildWatch final : public QObject {
public:
    // Deletion is also tracked for the widgets already present. So `removed` covers old rows,
    // while `added` counts only widgets put in after construction.
    explicit ChildWatch(const QList<QWidget*>& containers) {
        for (QWidget* container : containers) {
            container->installEventFilter(this);
            for (QWidget* child : container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                countDeletion(child);
        }
    }

    int added = 0;
    int removed = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // ChildAdded is also sent for non-widget children, hence the isWidgetType check. Returning
        // false lets every event through unchanged.
        if (event->type() != QEvent::ChildAdded)
            return false;
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            ++added;
            countDeletion(child);
        }
        return false;
    }

private:
    void countDeletion(QObject* child) {
        // The connection ends with this watcher, so deletions after it is gone are not counted.
        connect(child, &QObject::destroyed, this, [this] { ++removed; });
    }
};

class ChatBubble : public MascotViewTest {
protected:
    // Built on first use so a test can set viewState or other state beforehand. It is resized and
    // shown so that the visibility checks mean something.
    ChatBubbleView& bubble() {
        if (!view) {
            view = std::make_unique<ChatBubbleView>(conversation(), viewState, *voice, revealer,
                                                    Qt::magenta);
            view->resize(420, 520);
            view->show();
        }
        return *view;
    }

    template <typename T = QWidget>
    QList<T*> visible(const QString& name) {
        // Lets pending updates reach the widgets first. findChildren searches all descendants, and
        // isVisibleTo drops those hidden within the bubble.
        settle();
        QList<T*> shown;
        for (T* widget : bubble().findChildren<T*>(name)) {
            if (widget->isVisibleTo(&bubble()))
                shown.append(widget);
        }
        return shown;
    }

    QStringList texts(const QString& name) {
        QStringList result;
        for (QLabel* label : visible<QLabel>(name))
            result.append(label->text());
        return result;
    }

    // Processes the change notifications and deletes what was left for deletion.
    static void settleDeletions() {
        settle();
        // Widgets released with deleteLater go only when DeferredDelete events are delivered.
        // Sending them here keeps ChildWatch::removed up to date.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The containers of the conversation's rows and of the status lines.
    QList<QWidget*> rowContainers() {
        // Direct children of these two widgets are what ChildWatch counts.
        return {bubble().findChild<QWidget*>(u"messageContent"_qs),
                bubble().findChild<QWidget*>(u"statusArea"_qs)};
    }

    QPlainTextEdit& input() { return *bubble().findChild<QPlainTextEdit*>(u"inputField"_qs); }

    // Starts a turn whose reply comes late: the mascot stays in thought until then. The first
    // reply runs `tools` make_dir calls, each leaving an activity line.
    void startSlowTurn(int tools) {
        // One reply carries tool calls c0.. with paths d0..; the spoken reply follows two seconds
        // later. Waiting until there are `tools` activity entries returns while she is still
        // thinking. With zero tools the wait passes at once.
        if (tools > 0) {
            QList<std::tuple<QString, QString, QJsonObject>> calls;
            for (int i = 0; i < tools; ++i) {
                calls.append({QStringLiteral("c%1").arg(i), QStringLiteral("make_dir"),
                              QJsonObject{{QStringLiteral("path"), QStringLiteral("d%1").arg(i)}}});
            }
            gateway.enqueue(test::chatPath, test::toolCalls(calls));
        }
        test::ScriptedReply late = test::spokenReply(QStringLiteral("おまたせ"));
        late.delay = std::chrono::seconds(2);
        gateway.enqueue(test::chatPath, late);
        conversation().send(QStringLiteral("考えて"));
        ASSERT_TRUE(waitUntil([&] { return conversation().activityLog().size() == tools; }));
    }

    BubbleViewState viewState;
    std::unique_ptr<ChatBubbleView> view;
};

TEST_F(ChatBubble, TheGreetingShowsOnlyInAnEmptyQuietConversation) {
    EXPECT_EQ(texts(u"greeting"_qs), QStringList{QStringLiteral("こんにちは！なにか話しかけてね")});

    startSlowTurn(0);
    EXPECT_TRUE(texts(u"greeting"_qs).isEmpty()) << "not while she thinks";
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));
    EXPECT_TRUE(texts(u"greeting"_qs).isEmpty()) << "not once there are messages";
    // After the reply, the one user row and the one assistant row hold the sent and received
    // texts.
    ASSERT_EQ(visible<QLabel>(u"userMessage"_qs).size(), 1);
    EXPECT_TRUE(visible<QLabel>(u"userMessage"_qs)[0]->text().contains(u"考えて"));
    ASSERT_EQ(visible<QLabel>(u"assistantMessage"_qs).size(), 1);
    EXPECT_TRUE(visible<QLabel>(u"assistantMessage"_qs)[0]->text().contains(u"おまたせ"));
}

TEST_F(ChatBubble, ATurnWithToolsAddsOneRowPerMessageAndKeepsEveryOtherRow) {
    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("はじめまして")));
    sendAndWait(QStringLiteral("こんにちは"));
    settle();
    // QPointer turns null if the label is deleted, so a rebuilt list would fail here or at the
    // comparison below.
    const QPointer<QLabel> firstReply = visible<QLabel>(u"assistantMessage"_qs).value(0);
    ASSERT_TRUE(firstReply);

    ChildWatch watch(rowContainers());
    startSlowTurn(4);
    // Four make_dir calls, d0 to d3, but only the last three activity lines show.
    EXPECT_EQ(texts(u"activityLine"_qs), (QStringList{QStringLiteral("📁 ディレクトリ作成: d1/"),
                                                      QStringLiteral("📁 ディレクトリ作成: d2/"),
                                                      QStringLiteral("📁 ディレクトリ作成: d3/")}));
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));
    settleDeletions();

    // Across the whole turn only two widgets enter the containers and none is deleted.
    EXPECT_EQ(watch.added, 2) << "the user's message and the reply";
    EXPECT_EQ(watch.removed, 0) << watch.added << " added";
    EXPECT_EQ(visible<QLabel>(u"assistantMessage"_qs).value(0), firstReply.data())
        << "the earlier rows are the same objects";
    QStringList shown;
    // Rows are grouped by object name, user rows first, and their HTML is reduced to plain text.
    // User rows carry a speaker prefix before the text.
    for (const QString& name : {u"userMessage"_qs, u"assistantMessage"_qs}) {
        for (const QString& text : texts(name))
            shown.append(name + u':' + QTextDocumentFragment::fromHtml(text).toPlainText());
    }
    EXPECT_EQ(shown,
              (QStringList{u"userMessage:あなた｜こんにちは"_qs, u"userMessage:あなた｜考えて"_qs,
                           u"assistantMessage:はじめまして"_qs, u"assistantMessage:おまたせ"_qs}));
    EXPECT_TRUE(visible(u"activityLine"_qs).isEmpty());
}

TEST_F(ChatBubble, AnotherConversationReplacesTheRowsAndAResetClearsThem) {
    bubble();
    conversation().loadSession(test::sessionOf(4, clock.now()));
    settle();
    ChildWatch watch(rowContainers());
    conversation().loadSession(test::sessionOf(3, clock.now()));
    settle();
    // sessionOf(3) yields two user rows and one reply, and these three are the only widgets added.
    EXPECT_EQ(visible<QLabel>(u"userMessage"_qs).size(), 2);
    EXPECT_EQ(visible<QLabel>(u"assistantMessage"_qs).size(), 1);
    EXPECT_EQ(watch.added, 3);

    conversation().resetConversation();
    settleDeletions();
    // Four rows from the first session, tracked since ChildWatch was built, plus the three from
    // the second. Loading a session and resetting both delete the rows they replace.
    EXPECT_EQ(watch.removed, 4 + 3);
    EXPECT_TRUE(visible<QLabel>(u"userMessage"_qs).isEmpty());
    EXPECT_EQ(texts(u"greeting"_qs), QStringList{QStringLiteral("こんにちは！なにか話しかけてね")});
}

TEST_F(ChatBubble, WhileSheThinksTheInputRestsAndOnlyTheLastThreeActivitiesShow) {
    // Made available first, so its absence below comes from the thinking state and not from a
    // missing window.
    bubble().setWindowAvailable(WindowButton::agent, true);
    startSlowTurn(5);
    EXPECT_FALSE(input().isEnabled());
    EXPECT_EQ(visible(u"stopButton"_qs).size(), 1);
    EXPECT_TRUE(visible(u"micButton"_qs).isEmpty());
    EXPECT_TRUE(visible(u"agentButton"_qs).isEmpty());
    // With activities the label reads 作業中; the test below shows 考え中 when there are none.
    EXPECT_EQ(texts(u"workingLabel"_qs), QStringList{QStringLiteral("作業中")});
    // Five activities, d0 to d4; only the three newest show.
    EXPECT_EQ(texts(u"activityLine"_qs), (QStringList{QStringLiteral("📁 ディレクトリ作成: d2/"),
                                                      QStringLiteral("📁 ディレクトリ作成: d3/"),
                                                      QStringLiteral("📁 ディレクトリ作成: d4/")}));
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));
    EXPECT_TRUE(input().isEnabled());
    EXPECT_TRUE(visible(u"stopButton"_qs).isEmpty());
    EXPECT_EQ(visible(u"micButton"_qs).size(), 1);
    EXPECT_EQ(visible(u"agentButton"_qs).size(), 1);
    EXPECT_TRUE(visible(u"workingIndicator"_qs).isEmpty());
}

TEST_F(ChatBubble, WithoutActivitiesSheIsThinkingAndTheDotsTakeTurns) {
    bubble();
    startSlowTurn(0);
    EXPECT_EQ(texts(u"workingLabel"_qs), QStringList{QStringLiteral("考え中")});
    auto* indicator = visible<WorkingIndicator>(u"workingIndicator"_qs).value(0);
    ASSERT_TRUE(indicator);
    const int before = indicator->phase();
    QTest::qWait(450);
    // The dots cycle through three phases, and the test expects exactly one step within 450 ms.
    EXPECT_EQ(indicator->phase(), (before + 1) % 3);
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));
}

TEST_F(ChatBubble, TypedTextIsSentTrimmedAndBlankTextIsKept) {
    bubble();
    input().setPlainText(QStringLiteral("  \n  "));
    QTest::keyClick(&input(), Qt::Key_Return);
    // Whitespace-only input is neither sent nor cleared, and no message is added.
    EXPECT_EQ(input().toPlainText(), QStringLiteral("  \n  ")) << "blank: neither sent nor cleared";
    EXPECT_TRUE(conversation().messages().isEmpty());

    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("やあ")));
    input().setPlainText(QStringLiteral("  こんにちは \n"));
    QTest::keyClick(&input(), Qt::Key_Return);
    EXPECT_TRUE(input().toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));
    const QJsonArray sent = test::messagesOf(gateway.requests(test::chatPath).value(0));
    // The text reached the request without its surrounding spaces and trailing newline.
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(), QStringLiteral("こんにちは"));
}

TEST_F(ChatBubble, HerQuestionOffersChoicesAndTheInputAnswersIt) {
    bubble();
    EXPECT_EQ(input().placeholderText(), QStringLiteral("話しかける…"));
    std::optional<QString> answer;
    auto asking = [&] { ask(conversation(), answer); };
    asking();
    EXPECT_EQ(texts(u"questionText"_qs), QStringList{QStringLiteral("どっちがいい？")});
    const QList<ChoiceRow*> choices = visible<ChoiceRow>(u"choiceRow"_qs);
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[1]->text(), QStringLiteral("青"));
    // While a question is open the placeholder asks for an answer. Clicking a choice answers with
    // that choice's text.
    EXPECT_EQ(input().placeholderText(), QStringLiteral("答えを入力…"));
    choices[1]->click();
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("青"));

    answer.reset();
    asking();
    // A typed answer is trimmed and goes to the question rather than the gateway, and the normal
    // placeholder comes back.
    bubble().submit(QStringLiteral(" 緑 "));
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, QStringLiteral("緑"));
    EXPECT_TRUE(gateway.requests(test::chatPath).isEmpty()) << "an answer starts no turn";
    EXPECT_EQ(input().placeholderText(), QStringLiteral("話しかける…"));
}

TEST_F(ChatBubble, AFileSheMadeOpensOrIsShownInTheFileManager) {
    struct Case {
        QString file;
        QString help;
    };
    // The tooltip depends on the extension. The upper-case HTML still counts as a browser file,
    // and other kinds get the plain open text.
    const QList<Case> cases{
        {QStringLiteral("menu.HTML"), QStringLiteral("ブラウザで開く")},
        {QStringLiteral("cat.webp"), QStringLiteral("プレビューで開く")},
        {QStringLiteral("notes.md"), QStringLiteral("開く")},
    };
    // Three assistant messages, each pointing at one file in the test home.
    ChatSession session{.id = QUuid::createUuid(), .startedAt = clock.now()};
    for (const Case& c : cases) {
        session.messages.append(ChatMessage{.id = QUuid::createUuid(),
                                            .role = ChatMessage::Role::assistant,
                                            .text = QStringLiteral("できたよ"),
                                            .date = clock.now(),
                                            .artifactPath = home.path(c.file)});
    }
    conversation().loadSession(session);
    const QList<QAbstractButton*> chips = visible<QAbstractButton>(u"artifactChip"_qs);
    ASSERT_EQ(chips.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].file.toStdString());
        EXPECT_EQ(chips[i]->text(), cases[i].file + QStringLiteral(" を開く"));
        EXPECT_EQ(chips[i]->toolTip(), cases[i].help);
    }
    chips[0]->click();
    // Clicking a chip hands the file's URL to the revealer, which records it in opened.
    EXPECT_EQ(revealer.opened, QList<QUrl>{QUrl::fromLocalFile(home.path(cases[0].file))});
    // Each artifact row has its own reveal button; index 2 belongs to the third file.
    EXPECT_EQ(visible<QToolButton>(u"revealButton"_qs).value(2)->text(),
              QStringLiteral("ファイルマネージャで表示"));
    visible<QToolButton>(u"revealButton"_qs).value(2)->click();
    EXPECT_EQ(revealer.revealed, QStringList{home.path(cases[2].file)});
}

TEST_F(ChatBubble, ButtonsOfWindowsNotYetMadeAreHidden) {
    // The bubble is built after this line, so it starts with the state already visible.
    viewState.setVisible(true);
    bubble();
    // These buttons stay hidden until setWindowAvailable is called for their windows.
    for (const QString& name : {u"historyButton"_qs, u"islandButton"_qs, u"agentButton"_qs})
        EXPECT_TRUE(visible(name).isEmpty()) << name.toStdString();
    for (const QString& name : {u"expandButton"_qs, u"menuButton"_qs, u"micButton"_qs})
        EXPECT_EQ(visible(name).size(), 1) << name.toStdString();
}

TEST_F(ChatBubble, HeaderButtonsReachTheEngineAndItsRequests) {
    QStringList called;
    QObject::connect(&bubble(), &ChatBubbleView::openHistoryRequested,
                     [&] { called.append(QStringLiteral("history")); });
    QObject::connect(&bubble(), &ChatBubbleView::showMenuRequested,
                     [&] { called.append(QStringLiteral("menu")); });
    QObject::connect(&bubble(), &ChatBubbleView::toggleIslandRequested,
                     [&](bool on) { called.append(QStringLiteral("island %1").arg(on)); });
    QObject::connect(&bubble(), &ChatBubbleView::openAgentRequested,
                     [&] { called.append(QStringLiteral("agent")); });
    viewState.setVisible(true);
    for (WindowButton button : {WindowButton::history, WindowButton::island, WindowButton::agent})
        bubble().setWindowAvailable(button, true);
    auto click = [&](const QString& name) { visible<QToolButton>(name).value(0)->click(); };

    auto* expand = visible<QToolButton>(u"expandButton"_qs).value(0);
    EXPECT_EQ(expand->toolTip(), QStringLiteral("拡大"));
    expand->click();
    EXPECT_TRUE(viewState.expanded());
    // The expand button toggles the shared state and switches its tooltip to match.
    EXPECT_EQ(expand->toolTip(), QStringLiteral("縮小"));
    click(u"historyButton"_qs);
    click(u"menuButton"_qs);
    EXPECT_TRUE(viewState.visible());
    click(u"islandButton"_qs);
    // The island button asks for the island with true and hides the bubble state. The menu click
    // before it leaves the bubble visible.
    EXPECT_FALSE(viewState.visible());
    click(u"agentButton"_qs);
    EXPECT_EQ(called, (QStringList{QStringLiteral("history"), QStringLiteral("menu"),
                                   QStringLiteral("island 1"), QStringLiteral("agent")}));
}

TEST_F(ChatBubble, AConversationThatWasNotSavedShowsALineInTheStatusArea) {
    bubble();
    QDir(logStore().dir()).removeRecursively();
    // With the log directory removed and a file put in its place, the save fails. flush is called
    // before the status line is checked.
    home.write(QStringLiteral(".config/kiroa/chatlogs"), "a file in the way");
    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("はーい")));
    sendAndWait(QStringLiteral("ねえ"));
    logStore().flush();
    EXPECT_EQ(texts(u"saveProblem"_qs),
              QStringList{QStringLiteral("⚠️ 会話を保存できませんでした: ") +
                          logStore().dir()});

    // Once the file is gone the next save works and the line disappears.
    QFile::remove(logStore().dir());
    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("もう一回")));
    sendAndWait(QStringLiteral("ねえ"));
    logStore().flush();
    EXPECT_TRUE(texts(u"saveProblem"_qs).isEmpty());
}

TEST_F(ChatBubble, RecordingTranscribingAndAFailedHoldShowInTheStatusArea) {
    bubble();
    auto* mic = visible<MicButton>(u"micButton"_qs).value(0);
    ASSERT_TRUE(mic);
    EXPECT_EQ(mic->toolTip(), QStringLiteral("押している間だけ録音（プッシュトーク）"));
    QTest::mousePress(mic, Qt::LeftButton);
    EXPECT_TRUE(voice->isRecording());
    EXPECT_EQ(visible(u"recordingLine"_qs).size(), 1);
    // While the mic is held, the tooltip switches to the release hint.
    EXPECT_EQ(mic->toolTip(), QStringLiteral("離すと送信"));

    // Too short a hold: nothing heard, a hint for two seconds.
    QTest::mouseRelease(mic, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return bubble().voiceHint().has_value(); }));
    EXPECT_EQ(texts(u"voiceHint"_qs),
              QStringList{QStringLiteral("聞き取れなかった…もう一回試してみて🌸")});
    EXPECT_TRUE(visible(u"recordingLine"_qs).isEmpty());
    // The four-second limit leaves margin over the hint's display time.
    ASSERT_TRUE(waitUntil([&] { return !bubble().voiceHint(); }, std::chrono::seconds(4)));
    EXPECT_TRUE(texts(u"voiceHint"_qs).isEmpty());

    // A proper hold is transcribed and sent.
    test::ScriptedReply heard = test::ScriptedReply::json(
        QJsonObject{{QStringLiteral("text"), QStringLiteral("おはよう")}});
    // The delay keeps the transcribing state up long enough to check its line and the disabled
    // mic.
    heard.delay = std::chrono::milliseconds(300);
    gateway.enqueue(QStringLiteral("/v1/audio/transcriptions"), heard);
    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("おはよ！")));
    QTest::mousePress(mic, Qt::LeftButton);
    // The last recording is set to 1.5 seconds before release. That is long enough to be
    // transcribed, unlike the short hold above.
    microphone->recordings.back()->seconds = 1.5;
    QTest::mouseRelease(mic, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return voice->isTranscribing(); }));
    EXPECT_EQ(visible(u"transcribingLine"_qs).size(), 1);
    EXPECT_FALSE(mic->isEnabled()) << "no new hold while the last one is transcribed";
    ASSERT_TRUE(waitUntil([&] { return conversation().messages().size() == 2; }));
    // The transcribed text becomes the user's message, the first of two once the reply arrives.
    EXPECT_EQ(conversation().messages()[0].text, QStringLiteral("おはよう"));
}

}  // namespace
}  // namespace kiroa
