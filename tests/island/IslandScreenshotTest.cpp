/*
 * Paints the island into PNG files for a person to look at, asserting only that each file saves.
 * Each test drives the island into a state: collapsed in each expression, or expanded with a
 * reply, while thinking or while recording. save then renders the view onto a grey canvas at
 * device pixel ratio 2. The last test also checks the sizes of the two pictures that
 * renderSnapshot writes itself.
 */
#include "island/IslandFixture.h"
#include "island/IslandView.h"
#include "mascot/MicButton.h"
#include "support/RunTask.h"

#include <QDir>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

// Pictures of the island with the real character, at scale 2, written to the build folder's
// "screenshots" for a person to look at.
class IslandScreenshots : public test::IslandTest {
protected:
    IslandScreenshots() {
        spriteRoot = resourceBundleRoot();
        // The folder is made up front, so canvas.save cannot fail on a missing directory.
        QDir().mkpath(folder);
    }

    // The island as it hangs from the top of a grey desktop.
    void save(const QString& name) {
        // Several rounds of settle before the grab, so queued updates have been applied.
        for (int i = 0; i < 5; ++i)
            settle();
        IslandView& view = island().view();
        const int margin = 16;
        // Margins of 16 points go left, right and below but not above, then everything is doubled
        // into pixels; a 220 × 56 view gives (252 × 72) × 2 = 504 × 144 pixels.
        QImage canvas((view.size() + QSize(2 * margin, margin)) * 2, QImage::Format_ARGB32);
        canvas.setDevicePixelRatio(2);
        canvas.fill(QColor(96, 118, 140));
        QPainter painter(&canvas);
        // Drawn at y 0, so the island hangs from the canvas's top edge as it does from the screen.
        view.render(&painter, QPoint(margin, 0), {}, QWidget::DrawChildren);
        painter.end();
        ASSERT_TRUE(canvas.save(folder + u'/' + name)) << name.toStdString();
    }

    const QString folder = QStringLiteral(KIROA_SCREENSHOT_DIR);
};

TEST_F(IslandScreenshots, CollapsedInEveryMood) {
    island().show();
    // Each pair is an expression and the file suffix; neutral is saved as "normal".
    for (const auto& [expression, file] :
         {std::pair{u"neutral"_qs, u"normal"_qs}, std::pair{u"happy"_qs, u"happy"_qs},
          std::pair{u"sleepy"_qs, u"sleepy"_qs}, std::pair{u"surprised"_qs, u"surprised"_qs},
          std::pair{u"thinking"_qs, u"thinking"_qs}, std::pair{u"sad"_qs, u"sad"_qs},
          std::pair{u"love"_qs, u"love"_qs}}) {
        animator().setExpression(expression);
        save(QStringLiteral("island_collapsed_%1.png").arg(file));
    }
}

TEST_F(IslandScreenshots, ExpandedWithAReplyWhileThinkingAndWhileRecording) {
    island().show();
    island().expand();
    gateway.enqueue(test::chatPath,
                    test::spokenReply(QStringLiteral(
                        "できたよ！季節のドリンクと軽食を三つずつ提案してみたの。気になるところが"
                        "あったら教えてね🌸")));
    sendAndWait(QStringLiteral("カフェのメニューを考えて"));
    save(QStringLiteral("island_expanded_reply.png"));

    // The two-second delay keeps the turn thinking long enough to capture; it is cancelled before
    // the microphone is pressed.
    test::ScriptedReply late = test::spokenReply(QStringLiteral("おまたせ"));
    late.delay = std::chrono::seconds(2);
    gateway.enqueue(test::chatPath, late);
    conversation().send(QStringLiteral("考えて"));
    ASSERT_TRUE(waitUntil([&] { return conversation().isThinking(); }));
    save(QStringLiteral("island_expanded_thinking.png"));
    conversation().cancelTurn();
    ASSERT_TRUE(waitUntil([&] { return !conversation().isThinking(); }));

    auto& mic = find<MicButton>(QStringLiteral("islandMic"));
    // The press is held through the capture and released only after it, so the recording state is
    // what gets painted.
    QTest::mousePress(&mic, Qt::LeftButton);
    ASSERT_TRUE(voice->isRecording());
    save(QStringLiteral("island_expanded_recording.png"));
    QTest::mouseRelease(&mic, Qt::LeftButton);

    // The application's own pair of pictures.
    ASSERT_TRUE(island().renderSnapshot(folder));
    // Both sizes are the frames at scale 2: 220 × 56 collapsed and 360 × 228 expanded.
    EXPECT_EQ(QImage(folder + u"/island_collapsed.png"_qs).size(), QSize(440, 112));
    EXPECT_EQ(QImage(folder + u"/island_expanded.png"_qs).size(), QSize(720, 456));
}

}  // namespace
}  // namespace kiroa
