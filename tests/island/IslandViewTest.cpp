/*
 * Exercises the open island's widgets, found by object name. It covers the reply area's stacked
 * pages (hint, thinking, recording, transcribing, reply), typing and Return, the header buttons,
 * the stop button, and both pairs of pixel eyes following the mascot's expression. The fixture
 * shows and expands the island before each test. Replies come from the scripted gateway, delayed
 * where a passing state must be caught.
 */
#include "island/IslandFixture.h"
#include "island/IslandView.h"
#include "mascot/MicButton.h"
#include "mascot/PixelEyesView.h"
#include "support/RunTask.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

class IslandView : public test::IslandTest {
protected:
    IslandView() {
        island().show();
        island().expand();
    }

    // The name of the reply area's page on show.
    QString replyPage() {
        // find throws when the name is missing, so a vanished widget fails the test instead of
        // crashing it.
        return find<QStackedWidget>(QStringLiteral("replyArea")).currentWidget()->objectName();
    }
    QPlainTextEdit& input() { return find<QPlainTextEdit>(QStringLiteral("islandInput")); }
    void typeAndReturn(const QString& text) {
        input().setFocus();
        input().setPlainText(text);
        // Return in the field is what sends, so the text is set first and the key clicked after.
        QTest::keyClick(&input(), Qt::Key_Return);
    }
};

TEST_F(IslandView, TheReplyAreaShowsWhatSheIsDoingOrHerLatestReply) {
    EXPECT_EQ(replyPage(), QStringLiteral("replyHint"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("replyHint")).text(),
              QStringLiteral("話しかけてね🌸 マイクや📄も使えるよ"));
    EXPECT_EQ(find<QPlainTextEdit>(QStringLiteral("islandInput")).placeholderText(),
              QStringLiteral("話しかける / 指示する…"));

    // The 600 ms delay keeps the turn thinking long enough for waitUntil to see the thinking row.
    test::ScriptedReply late = test::spokenReply(QStringLiteral("おまたせ！"));
    late.delay = std::chrono::milliseconds(600);
    gateway.enqueue(test::chatPath, late);
    conversation().send(QStringLiteral("考えて"));
    ASSERT_TRUE(waitUntil([&] { return conversation().isThinking(); }));
    EXPECT_EQ(replyPage(), QStringLiteral("thinkingRow"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("thinkingRowText")).text(), QStringLiteral("考え中…"));
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));
    EXPECT_EQ(replyPage(), QStringLiteral("replyScroll"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("replyText")).text(), QStringLiteral("おまたせ！"));

    // Recording comes before the reply, transcribing too.
    auto& mic = find<MicButton>(QStringLiteral("islandMic"));
    QTest::mousePress(&mic, Qt::LeftButton);
    ASSERT_TRUE(voice->isRecording());
    EXPECT_EQ(replyPage(), QStringLiteral("recordingRow"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("recordingRowText")).text(),
              QStringLiteral("録音中… 離すと送信"));
    // Too short a hold: nothing heard, a hint for two seconds, and the reply is back.
    QTest::mouseRelease(&mic, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return island().view().voiceHint().has_value(); }));
    EXPECT_EQ(replyPage(), QStringLiteral("replyScroll"));
    auto& hint = find<QLabel>(QStringLiteral("voiceHint"));
    EXPECT_TRUE(hint.isVisible());
    EXPECT_EQ(hint.text(), QStringLiteral("聞き取れなかった…もう一回試してみて🌸"));
    // The fake scheduler shows the hint's timing exactly: still visible at 1999 ms and gone at
    // 2000.
    scheduler.advance(1999);
    EXPECT_TRUE(hint.isVisible());
    scheduler.advance(1);
    EXPECT_FALSE(hint.isVisible());

    // A proper hold is transcribed, then sent like typed text.
    test::ScriptedReply heard = test::ScriptedReply::json(
        QJsonObject{{QStringLiteral("text"), QStringLiteral("おはよう")}});
    heard.delay = std::chrono::milliseconds(300);
    gateway.enqueue(QStringLiteral("/v1/audio/transcriptions"), heard);
    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("おはよ！")));
    QTest::mousePress(&mic, Qt::LeftButton);
    // Setting the fake recording to 1.5 s before release makes this hold long enough to
    // transcribe.
    microphone->recordings.back()->seconds = 1.5;
    QTest::mouseRelease(&mic, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return voice->isTranscribing(); }));
    EXPECT_EQ(replyPage(), QStringLiteral("transcribingRow"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("transcribingRowText")).text(),
              QStringLiteral("聞き取り中…"));
    ASSERT_TRUE(
        waitUntil([&] { return conversation().lastReply() == QStringLiteral("おはよ！"); }));
    // Index 2 is the third message: after "考えて" and "おまたせ！" comes the transcribed text, because
    // the short hold sent nothing.
    EXPECT_EQ(conversation().messages().value(2).text, QStringLiteral("おはよう"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("replyText")).text(), QStringLiteral("おはよ！"));
}

TEST_F(IslandView, ReturnSendsTheTrimmedTextAndClearsTheField) {
    gateway.enqueue(test::chatPath, test::spokenReply(QStringLiteral("やあ")));
    // Whitespace-only text is neither sent nor cleared from the field.
    typeAndReturn(QStringLiteral(" \n  "));
    EXPECT_EQ(input().toPlainText(), QStringLiteral(" \n  ")) << "blank text is not sent";
    EXPECT_TRUE(conversation().messages().isEmpty());

    // Leading spaces and the trailing newline are trimmed from what is sent, and the field is
    // emptied.
    typeAndReturn(QStringLiteral("  こんにちは\n"));
    EXPECT_TRUE(input().toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return conversation().lastReply() == QStringLiteral("やあ"); }));
    // The first chat request's last message carries the trimmed text.
    const QJsonArray sent = test::messagesOf(gateway.requests(test::chatPath).value(0));
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(), QStringLiteral("こんにちは"));
}

TEST_F(IslandView, TheHeaderButtonsAskForTheMascotTheAgentAndTheMenu) {
    QSignalSpy mascot(&island(), &IslandWindowController::showMascotRequested);
    QSignalSpy menu(&island(), &IslandWindowController::showMenuRequested);
    QSignalSpy agent(&island(), &IslandWindowController::openAgentRequested);
    auto& mascotButton = find<QAbstractButton>(QStringLiteral("showMascotButton"));
    auto& menuButton = find<QAbstractButton>(QStringLiteral("menuButton"));
    auto& agentButton = find<QAbstractButton>(QStringLiteral("agentButton"));
    EXPECT_EQ(mascotButton.toolTip(), QStringLiteral("マスコット表示に戻す"));
    EXPECT_EQ(menuButton.toolTip(), QStringLiteral("メニュー / 設定"));
    EXPECT_EQ(agentButton.toolTip(), QStringLiteral("資料作成エージェント"));
    // The agent button stays hidden until setAgentAvailable(true).
    EXPECT_FALSE(agentButton.isVisible()) << "no agent window to open yet";
    island().view().setAgentAvailable(true);
    EXPECT_TRUE(agentButton.isVisible());

    mascotButton.click();
    menuButton.click();
    agentButton.click();
    // Each button click is turned into exactly one request signal.
    EXPECT_EQ(mascot.count(), 1);
    EXPECT_EQ(menu.count(), 1);
    EXPECT_EQ(agent.count(), 1);
}

TEST_F(IslandView, TheStopButtonEndsTheTurn) {
    test::ScriptedReply late = test::spokenReply(QStringLiteral("まだ"));
    // A five-second reply keeps the turn running when stop is clicked; the two-second wait shows
    // that stop, not the reply, ended it.
    late.delay = std::chrono::seconds(5);
    gateway.enqueue(test::chatPath, late);
    conversation().send(QStringLiteral("ゆっくり考えて"));
    ASSERT_TRUE(waitUntil([&] { return conversation().isThinking(); }));
    auto& stop = find<QAbstractButton>(QStringLiteral("stopButton"));
    EXPECT_EQ(stop.toolTip(), QStringLiteral("処理を停止"));
    stop.click();
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }, std::chrono::seconds(2)));
}

TEST_F(IslandView, BothPairsOfEyesWearHerMood) {
    auto& pill = island().view().collapsedEyes();
    auto& header = find<PixelEyesView>(QStringLiteral("headerEyes"));
    // The collapsed pill draws its eyes at px 3.
    EXPECT_EQ(pill.px(), 3);
    for (const auto& [expression, mood] :
         {std::pair{u"sad"_qs, EyeMood::sad}, std::pair{u"love"_qs, EyeMood::love},
          std::pair{u"sleepy"_qs, EyeMood::sleepy}}) {
        animator().setExpression(expression);
        EXPECT_EQ(pill.mood(), mood);
        EXPECT_EQ(header.mood(), mood);
    }
    // Open, the header's eyes move and the pill's rest; closed, the other way round.
    EXPECT_TRUE(header.motion().running());
    EXPECT_FALSE(pill.motion().running());
    island().hide();
    EXPECT_FALSE(header.motion().running());
}

}  // namespace
}  // namespace kiroa
