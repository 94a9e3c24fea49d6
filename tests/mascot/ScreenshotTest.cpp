/*
 * Renders the mascot and chat bubble windows with the real sprites into PNG files under
 * KIROA_SCREENSHOT_DIR, using the MascotViewTest fixture's windows, conversation, gateway, clock
 * and pointer. Each test puts the windows into a state: standing, carried, the first-run greeting,
 * a seeded conversation collapsed and expanded, thinking with activities, or asking a question. It
 * then settles and saves either one window over a flat colour or both windows composed at their
 * desktop positions. The assertions check only that files were written and that a few widgets
 * exist; the pictures are for a person to inspect.
 */
#include "llm/ModelRouter.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotViewFixture.h"
#include "mascot/MascotWindows.h"
#include "support/RunTask.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>
#include <QPainter>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

// Pictures of the mascot and the bubble with the real sprites, written to the build folder's
// "screenshots" for a person to look at.
class Screenshots : public test::MascotViewTest {
protected:
    Screenshots() {
        // The resource bundle root makes the windows load the real sprites, and mkpath creates the
        // output folder so that the saves can succeed.
        spriteRoot = resourceBundleRoot();
        QDir().mkpath(folder);
    }

    // `window` over a plain background, with `margin` points of it around.
    void save(QWidget& window, const QString& name, const QColor& background, int margin = 24) {
        for (int i = 0; i < 5; ++i)
            settle();
        const QPixmap picture = window.grab();
        // The canvas grows by the margin on every side; a 200×300 grab with margin 24 becomes
        // 248×348, with the grab drawn at (24, 24).
        QImage canvas(picture.size() + QSize(2 * margin, 2 * margin), QImage::Format_ARGB32);
        canvas.fill(background);
        QPainter painter(&canvas);
        painter.drawPixmap(margin, margin, picture);
        // The painter is ended before saving, so all drawing is finished on the canvas.
        painter.end();
        ASSERT_TRUE(canvas.save(folder + u'/' + name)) << name.toStdString();
    }

    // The bubble above the mascot as they stand on a desktop.
    void saveScene(const QString& name) {
        windows().bubbleView().scrollToBottom(false);
        for (int i = 0; i < 5; ++i)
            settle();
        MascotWindow& mascot = windows().mascotWindow();
        BubbleWindow& bubble = windows().bubbleWindow();
        // The union of both windows, widened by 20 px on each side, is the canvas; each grab is
        // drawn at its offset from the union's top-left, which keeps the bubble where it sits
        // above the mascot.
        const QRect both = mascot.geometry().united(bubble.geometry()).adjusted(-20, -20, 20, 20);
        QImage canvas(both.size(), QImage::Format_ARGB32);
        canvas.fill(QColor(96, 118, 140));
        QPainter painter(&canvas);
        painter.drawPixmap(mascot.geometry().topLeft() - both.topLeft(), mascot.grab());
        painter.drawPixmap(bubble.geometry().topLeft() - both.topLeft(), bubble.grab());
        painter.end();
        ASSERT_TRUE(canvas.save(folder + u'/' + name)) << name.toStdString();
    }

    void seedConversation() {
        // Four messages alternate user and assistant, and the first reply carries an artifact path
        // under the fake home, so the bubble shows a file attachment; loadSession puts this
        // session on screen.
        ChatSession session{.id = QUuid::createUuid(), .startedAt = clock.now()};
        auto add = [&](ChatMessage::Role role, const QString& text,
                       std::optional<QString> file = std::nullopt) {
            session.messages.append(ChatMessage{.id = QUuid::createUuid(),
                                                .role = role,
                                                .text = text,
                                                .date = clock.now(),
                                                .artifactPath = std::move(file)});
        };
        add(ChatMessage::Role::user, QStringLiteral("カフェのメニュー企画書を作って"));
        add(ChatMessage::Role::assistant,
            QStringLiteral("できたよ！季節のドリンクと軽食を三つずつ提案してみたの。"),
            home.path(QStringLiteral("Kiroa/cafe_menu_plan.html")));
        add(ChatMessage::Role::user, QStringLiteral("ありがとう、見てみるね"));
        add(ChatMessage::Role::assistant,
            QStringLiteral("うん！気になるところがあったら教えてね🌸"));
        conversation().loadSession(session);
    }

    const QString folder = QStringLiteral(KIROA_SCREENSHOT_DIR);
};

TEST_F(Screenshots, MascotStandingAndCarried) {
    windows().showMascot();
    save(windows().mascotWindow(), QStringLiteral("mascot_light.png"), QColor(242, 242, 238));
    save(windows().mascotWindow(), QStringLiteral("mascot_dark.png"), QColor(30, 30, 34));

    MascotHitView& view = windows().hitView();
    const QPointF centre = QRectF(windows().mascotWindow().geometry()).center();
    // Pressing at the centre and moving 10 px starts a carry; eight motion steps follow, each 1/60
    // s apart while the pointer moves 9 px right, so the saved picture shows the mascot in
    // mid-carry.
    mouse(view, QEvent::MouseButtonPress, centre);
    mouse(view, QEvent::MouseMove, centre + QPointF(10, 0));
    double t = 1;
    for (int frame = 0; frame < 8; ++frame) {
        pointer.at = QPointF(600 + frame * 9, 300);
        view.stepMotion(t += 1.0 / 60);
    }
    save(windows().mascotWindow(), QStringLiteral("mascot_carried.png"), QColor(242, 242, 238));
    mouse(view, QEvent::MouseButtonRelease, pointer.at);
}

TEST_F(Screenshots, FirstRunGreetingOffersTheConnectionsPage) {
    // An empty AppConfig leaves no connections, so after noteRoutingChanged the bubble shows the
    // connection greeting and an open-connections button, and clicking that button emits
    // openConnectionsRequested once.
    ModelRouter::shared().configure(AppConfig{});
    int opened = 0;
    QObject::connect(&conversation(), &Conversation::openConnectionsRequested,
                     [&opened] { ++opened; });
    conversation().noteRoutingChanged();
    windows().showMascot();
    windows().bubbleState().setVisible(true);
    settle();
    auto* greeting = windows().bubbleView().findChild<QLabel*>(QStringLiteral("greeting"));
    ASSERT_NE(greeting, nullptr);
    EXPECT_EQ(greeting->text(), Conversation::connectionGreeting());
    auto* open =
        windows().bubbleView().findChild<QAbstractButton*>(QStringLiteral("openConnectionsButton"));
    ASSERT_NE(open, nullptr);
    saveScene(QStringLiteral("bubble_first_run.png"));
    open->click();
    EXPECT_EQ(opened, 1);
}

TEST_F(Screenshots, BubbleCollapsedAndExpanded) {
    windows().showMascot();
    windows().bubbleState().setVisible(true);
    settle();
    save(windows().bubbleWindow(), QStringLiteral("bubble_greeting.png"), QColor(96, 118, 140));
    // Each picture is scrolled to the bottom after the layout changes, so the latest messages are
    // in view.
    seedConversation();
    windows().bubbleView().scrollToBottom(false);
    saveScene(QStringLiteral("bubble_collapsed.png"));
    windows().bubbleState().setExpanded(true);
    settle();
    windows().bubbleView().scrollToBottom(false);
    save(windows().bubbleWindow(), QStringLiteral("bubble_expanded.png"), QColor(96, 118, 140));
}

TEST_F(Screenshots, ThinkingWithActivitiesAndAQuestion) {
    windows().showMascot();
    windows().bubbleState().setVisible(true);
    seedConversation();
    // The first reply asks for two make_dir calls and the spoken reply comes 3 s later, so the
    // scene saved once the activity log holds two entries shows the bubble still thinking.
    gateway.enqueue(
        test::chatPath,
        test::toolCalls({{QStringLiteral("a"), QStringLiteral("make_dir"),
                          QJsonObject{{QStringLiteral("path"), QStringLiteral("menu")}}},
                         {QStringLiteral("b"), QStringLiteral("make_dir"),
                          QJsonObject{{QStringLiteral("path"), QStringLiteral("menu/images")}}}}));
    test::ScriptedReply late = test::spokenReply(QStringLiteral("おまたせ"));
    late.delay = std::chrono::seconds(3);
    gateway.enqueue(test::chatPath, late);
    conversation().send(QStringLiteral("写真つきのメニューも作れる？"));
    ASSERT_TRUE(waitUntil([&] { return conversation().activityLog().size() == 2; }));
    saveScene(QStringLiteral("bubble_thinking.png"));
    // Resetting clears the thinking turn before the question scene is set up.
    conversation().resetConversation();

    std::optional<QString> answer;
    QString question = QStringLiteral("どんな雰囲気のカフェにする？");
    QStringList options{QStringLiteral("ナチュラルで落ち着いた感じ"),
                        QStringLiteral("ポップでにぎやか"), QStringLiteral("レトロな喫茶店")};
    // The coroutine starts as soon as it is called and waits inside askUser while the question
    // screenshots are taken; its Task is discarded and answer is never read.
    [](Conversation& conversation, QString text, QStringList choices,
       std::optional<QString>& out) -> QCoro::Task<> {
        out = co_await conversation.askUser(std::move(text), std::move(choices));
    }(conversation(), question, options, answer);
    saveScene(QStringLiteral("bubble_question.png"));
    // Collapsed, the list keeps the last choices in view; expanded shows the question whole.
    windows().bubbleState().setExpanded(true);
    settle();
    windows().bubbleView().scrollToBottom(false);
    save(windows().bubbleWindow(), QStringLiteral("bubble_question_expanded.png"),
         QColor(96, 118, 140));
    // Cancelling ends the waiting question while answer, which the coroutine writes to, is still
    // in scope.
    conversation().cancelQuestion();
}

}  // namespace
}  // namespace kiroa
