/*
 * Drives the mascot and bubble windows through MascotViewTest with mouse events, stepMotion calls
 * at chosen clock times, emitted stroll and chat signals, and fake screen changes. It then checks
 * window positions, the sprite shown, painting, the frame saved in user defaults and whether the
 * chat is open. Because stepMotion takes a time, each test advances time by hand instead of
 * waiting on the motion timer, and motionRunning tells whether that timer would still tick.
 * QuietWalk sends walking moves to a recording WindowMover so each move can be counted and
 * measured.
 */
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotViewFixture.h"
#include "mascot/MascotWindows.h"
#include "platform/WindowMover.h"
#include "sprites/SpriteAnimation.h"
#include "support/UserDefaults.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSettings>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::MascotViewTest;

// Where the mascot window first stands on the fake screen: 24 points from the right edge, 8
// above the panel.
const QPoint bottomRight(1280 - 200 - 24, 770 - 200 - 8);

class MascotWindows : public MascotViewTest {
protected:
    MascotWindow& mascot() { return windows().mascotWindow(); }
    MascotHitView& view() { return windows().hitView(); }
    // Centre of the mascot window in global coordinates, where presses land.
    QPointF centre() { return QRectF(mascot().geometry()).center(); }

    QRect savedFrame() const {
        return openUserDefaults(home.paths())->value(MascotWindowController::frameKey).toRect();
    }

    // Presses at the centre, moves the pointer by `dx` and releases.
    void pressMoveRelease(double dx) {
        const QPointF start = centre();
        mouse(view(), QEvent::MouseButtonPress, start);
        mouse(view(), QEvent::MouseMove, start + QPointF(dx, 0));
        // Read before the release, which ends any carry.
        pressedAndMoved = view().carrying();
        mouse(view(), QEvent::MouseButtonRelease, start + QPointF(dx, 0));
        settle();
    }

    bool pressedAndMoved = false;
};

TEST_F(MascotWindows, SheFirstStandsAtTheBottomRightAndLaterWhereSheWasLeft) {
    windows().showMascot();
    EXPECT_EQ(mascot().pos(), bottomRight);
    EXPECT_EQ(mascot().size(), QSize(200, 200));
    EXPECT_TRUE(mascot().windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(mascot().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(mascot().windowFlags().testFlag(Qt::FramelessWindowHint));

    // Carried to the middle of the screen and put down.
    mouse(view(), QEvent::MouseButtonPress, centre());
    mouse(view(), QEvent::MouseMove, centre() + QPointF(10, 0));
    // stepMotion follows the fake pointer, not the mouse event, so this step hangs the window from
    // (640, 300).
    pointer.at = QPointF(640, 300);
    view().stepMotion(1.0);
    mouse(view(), QEvent::MouseButtonRelease, pointer.at);
    const QRect leftAt = mascot().geometry();
    EXPECT_EQ(savedFrame(), leftAt);

    // Dropping the controller and calling windows() again builds a new one from the saved frame,
    // as at the next launch.
    controller.reset();
    EXPECT_EQ(windows().mascotWindow().geometry(), leftAt);

    // A frame no screen shows any more is not restored.
    openUserDefaults(home.paths())
        ->setValue(MascotWindowController::frameKey, QRect(5000, 5000, 200, 200));
    controller.reset();
    EXPECT_EQ(windows().mascotWindow().pos(), bottomRight);
}

TEST_F(MascotWindows, OnASecondScreenSheStrollsAndChatsThereAndComesBackWhenItIsGone) {
    // A second screen to the right of the primary; the saved frame at (1900, 538) has its feet on
    // 738, that screen's bottom edge.
    const QRectF second(1280, 0, 1024, 738);
    screens.screens.append(ScreenGeometry{.available = second});
    openUserDefaults(home.paths())
        ->setValue(MascotWindowController::frameKey, QRect(1900, 538, 200, 200));
    windows().showMascot();
    EXPECT_EQ(mascot().pos(), QPoint(1900, 538));

    strollRandom.queueFractions({0.0});  // the leftmost spot of her screen
    emit idleLife().strollRequested();
    // Steps of 0.05 s until the walk ends; the t < 100 bound stops a walk that never finishes.
    for (double t = 1.0; view().walking() && t < 100; t += 0.05)
        view().stepMotion(t);
    EXPECT_EQ(mascot().pos(), QPoint(1280 + 12, 538)) << "not onto the primary screen";

    // Standing at x 1292, her centre is 1392, so a centred bubble would start at 1242, left of her
    // screen; it is pushed to 1280 + 8.
    windows().bubbleState().setVisible(true);
    settle();
    EXPECT_EQ(windows().bubbleWindow().x(), 1280 + 8) << "the bubble stays on her screen";

    screens.screens.removeLast();
    // Only the primary is listed now, so keepOnScreen moves her to its start place and that frame
    // is saved.
    windows().keepOnScreen();
    EXPECT_EQ(mascot().pos(), bottomRight) << "unplugged while she runs: onto the primary screen";
    EXPECT_EQ(savedFrame(), mascot().geometry());
    // QRect::right() is x + width − 1, hence the + 1. Her centre 1156 puts a centred bubble at
    // 1006 to 1306, so it is pushed back to end at 1272.
    EXPECT_EQ(windows().bubbleWindow().geometry().right() + 1, 1280 - 8)
        << "the bubble is placed again on her new screen";

    controller.reset();
    EXPECT_EQ(windows().mascotWindow().pos(), bottomRight) << "and there at the next launch";
}

TEST_F(MascotWindows, TheSavedFrameGivesHerPlaceAndTheConfigurationHerSize) {
    // Saved at the old height; the configuration has changed since.
    openUserDefaults(home.paths())
        ->setValue(MascotWindowController::frameKey, QRect(300, 200, 200, 200));
    // Set before windows() first runs, so the controller is built at height 150; the saved frame
    // supplies only the position.
    config.mascotHeight = 150;
    EXPECT_EQ(mascot().geometry(), QRect(300, 200, 150, 150));
}

TEST_F(MascotWindows, MoreThanTwoPointsOfDragIsACarryAndLessIsAClick) {
    struct Case {
        double dx;
        bool carries;
    };
    // 2 points is still a click, which opens the bubble; 2.5 points is a carry, which leaves it
    // closed.
    for (const Case& c : {Case{2.0, false}, Case{2.5, true}}) {
        SCOPED_TRACE(c.dx);
        // Each case starts from a fresh controller with the bubble closed.
        controller.reset();
        windows().bubbleState().setVisible(false);
        windows().showMascot();
        pressMoveRelease(c.dx);
        EXPECT_EQ(pressedAndMoved, c.carries);
        EXPECT_EQ(windows().bubbleState().visible(), !c.carries);
        EXPECT_FALSE(view().carrying());
        EXPECT_FALSE(animator().carrying());
    }
}

TEST_F(MascotWindows, CarriedSheHangsFromThePointerAndSwaysWithItsSpeed) {
    windows().showMascot();
    // One step with nothing moving lets the timer started by showing stop itself, so the carry's
    // restart of it can be seen.
    view().stepMotion(0.5);
    ASSERT_FALSE(view().motionRunning());

    mouse(view(), QEvent::MouseButtonPress, centre());
    // Five points up is more than two on one axis, so the press becomes a carry and the held
    // sprite, 9 in this bundle, is shown.
    mouse(view(), QEvent::MouseMove, centre() + QPointF(0, -5));
    EXPECT_TRUE(animator().carrying());
    EXPECT_EQ(test::spriteOf(view().image()), 9) << "the held sprite";
    EXPECT_TRUE(view().motionRunning());

    pointer.at = QPointF(600, 300);
    view().stepMotion(2.0);
    EXPECT_EQ(QPointF(mascot().pos()), carryOrigin(pointer.at, QSizeF(200, 200), 1));
    EXPECT_EQ(view().swayAngle(), 0) << "the first frame has no time step and no sway";

    pointer.at = QPointF(620, 300);
    // 0.016 s later and 20 points to the right, the speed caps the target at 14, so the sway is
    // 0.2 × 14 = 2.8 degrees.
    view().stepMotion(2.016);
    EXPECT_EQ(QPointF(mascot().pos()), carryOrigin(pointer.at, QSizeF(200, 200), 1));
    EXPECT_DOUBLE_EQ(view().swayAngle(), nextSwayAngle(0, 20, 0.016));
    EXPECT_NE(view().swayAngle(), 0);

    mouse(view(), QEvent::MouseButtonRelease, pointer.at);
    EXPECT_FALSE(animator().carrying());
    EXPECT_EQ(view().swayAngle(), 0);
    EXPECT_EQ(test::spriteOf(view().image()), 1) << "back on her feet";
    EXPECT_FALSE(windows().bubbleState().visible()) << "a carry is no click";
    // Putting her down pops her once; then the timer stops.
    double t = 2.016;
    // Bounded at 40 frames so a pop that never ends fails the check instead of looping; the window
    // keeps its last carried position.
    for (int frame = 0; frame < 40 && view().motionRunning(); ++frame)
        view().stepMotion(t += 1.0 / 60);
    EXPECT_FALSE(view().motionRunning());
    EXPECT_EQ(QPointF(mascot().pos()), carryOrigin(pointer.at, QSizeF(200, 200), 1));
}

TEST_F(MascotWindows, TheMotionTimerRunsOnlyWhileSomethingMoves) {
    windows().showMascot();
    EXPECT_TRUE(view().motionRunning());
    view().stepMotion(1.0);
    EXPECT_FALSE(view().motionRunning()) << "nothing moves: the timer stops itself";

    // The sprite she already shows, asked for again, is no new pose: no pop.
    animator().setExpression(QStringLiteral("neutral"));
    settle();
    EXPECT_FALSE(view().motionRunning());
    // A negative popElapsed marks that no pop is running.
    EXPECT_LT(view().popElapsed(), 0);

    // An expression change pops her for 0.45 s.
    animator().setExpression(QStringLiteral("happy"));
    settle();
    EXPECT_TRUE(view().motionRunning());
    double t = 1.0;
    for (int frame = 0; frame < 40 && view().motionRunning(); ++frame)
        view().stepMotion(t += 1.0 / 60);
    EXPECT_FALSE(view().motionRunning());
    EXPECT_LT(view().popElapsed(), 0);
    // The frame that ends the pop also stops the timer.
    EXPECT_NEAR(t - 1.0, popDuration + 2.0 / 60, 0.5 / 60);

    // With reduced motion there is no pop at all.
    motion.reduce = true;
    view().startPop();
    EXPECT_FALSE(view().motionRunning());
    EXPECT_LT(view().popElapsed(), 0);

    windows().setMascotHidden(true);
    // Hiding her drops the motion link, so even a pop cannot start the timer.
    EXPECT_FALSE(view().hasMotionLink());
    view().startPop();
    EXPECT_FALSE(view().motionRunning()) << "no timer while she is hidden";
}

TEST_F(MascotWindows, APopAloneTicksAtHalfTheDisplayRateAWalkEveryThreePixelsACarryEveryFrame) {
    // A 16 ms refresh interval; a pop alone then ticks every 32 ms.
    screens.screens.first().refreshInterval = std::chrono::milliseconds(16);
    windows().showMascot();
    view().stepMotion(1.0);
    view().startPop();
    EXPECT_EQ(view().motionInterval(), std::chrono::milliseconds(32));
    // The pop keeps its length whatever the frame rate.
    double t = 1.0;
    // Frames of 2/60 s at the slower rate end the pop after about the same time, within three 1/60
    // s frames.
    for (int frame = 0; frame < 40 && view().motionRunning(); ++frame)
        view().stepMotion(t += 2.0 / 60);
    EXPECT_NEAR(t - 1.0, popDuration + 4.0 / 60, 3.0 / 60);

    view().startPop();
    strollRandom.queueFractions({0.0});
    emit idleLife().strollRequested();
    ASSERT_TRUE(view().walking());
    // 55 points a second: three pixels every 55 ms.
    EXPECT_EQ(view().motionInterval(), std::chrono::milliseconds(55)) << "a walk during a pop";

    // A carry ticks at the refresh interval itself, 16 ms.
    view().stopWalk();
    const QPointF start = centre();
    mouse(view(), QEvent::MouseButtonPress, start);
    mouse(view(), QEvent::MouseMove, start + QPointF(10, 0));
    ASSERT_TRUE(view().carrying());
    EXPECT_EQ(view().motionInterval(), std::chrono::milliseconds(16));
    mouse(view(), QEvent::MouseButtonRelease, start + QPointF(10, 0));
}

// Takes every walking move instead of the toolkit, as the X11 mover does.
struct RecordingMover final : WindowMover {
    QList<QPoint> moves;
    int settles = 0;
    // Records the position and reports the move as done, and the window's toolkit position stays
    // where it was during the walk.
    bool moveQuietly(QWindow&, QPoint position) override {
        moves.append(position);
        return true;
    }
    // A walk is expected to settle exactly once, where it stops.
    void settle(QWindow&) override { ++settles; }
};

// Her walks go through a recording mover; she starts one to the left edge.
class QuietWalk : public MascotWindows {
protected:
    void startWalkingLeft() {
        // Set before showMascot's first windows() call builds the controller.
        mover = &recorder;
        windows().showMascot();
        strollRandom.queueFractions({0.0});
        emit idleLife().strollRequested();
    }

    RecordingMover recorder;
};

TEST_F(QuietWalk, MovesHerWindowInStepsOfThreePixelsAndSettlesWhereSheStops) {
    startWalkingLeft();
    ASSERT_TRUE(view().walking());
    double t = 1.0;
    for (int frame = 0; frame < 2000 && view().walking(); ++frame) {
        // 3/55 s per step is the time a 55-point-a-second walk takes for three pixels.
        view().stepMotion(t += 3.0 / 55);
        if (view().walking()) {
            EXPECT_EQ(mascot().pos(), bottomRight) << "the toolkit is not asked while she walks";
        }
    }
    EXPECT_FALSE(view().walking());
    // About three pixels a move: a third of the moves of a walk in single pixels.
    const int distance = bottomRight.x() - 12;
    // From x 1056 to 12 is 1044 points, so at about three pixels a move there are at most 1044 /
    // 2.9 ≈ 360 moves, against 1044 in single pixels.
    EXPECT_LE(recorder.moves.size(), distance / 2.9);
    for (qsizetype i = 1; i < recorder.moves.size(); ++i) {
        EXPECT_EQ(recorder.moves[i].y(), bottomRight.y());
        const int step = recorder.moves[i - 1].x() - recorder.moves[i].x();
        EXPECT_TRUE(step >= 1 && step <= 3) << step;
    }
    // The last move lands on the stroll's target, then one settle hands that place to the toolkit
    // and it is saved.
    EXPECT_EQ(recorder.moves.last(), QPoint(12, bottomRight.y()));
    EXPECT_EQ(recorder.settles, 1);
    EXPECT_EQ(mascot().pos(), QPoint(12, bottomRight.y()));
    EXPECT_EQ(savedFrame(), mascot().geometry());
}

TEST_F(QuietWalk, APressSettlesHerWhereSheIs) {
    startWalkingLeft();
    view().stepMotion(1.0);
    view().stepMotion(1.1);
    ASSERT_FALSE(recorder.moves.isEmpty());
    const QPoint reached = recorder.moves.last();
    // (100, 100) past the last origin is the centre of the 200-point window there.
    mouse(view(), QEvent::MouseButtonPress, QPointF(reached) + QPointF(100, 100));
    EXPECT_FALSE(view().walking());
    EXPECT_EQ(recorder.settles, 1);
    EXPECT_EQ(mascot().pos(), reached);
    mouse(view(), QEvent::MouseButtonRelease, QPointF(reached) + QPointF(100, 100));
}

TEST_F(MascotWindows, TheSameSpriteAgainDoesNotRepaintHer) {
    windows().showMascot();
    settle();
    struct PaintCounter final : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    view().installEventFilter(&counter);
    const std::optional<QImage> shown = view().image();
    ASSERT_TRUE(shown);

    // A copy of the shown image has the same pixels, so no paint is expected; sprite 2 differs and
    // is painted once.
    view().setImage(QImage(*shown));
    settle();
    EXPECT_EQ(counter.paints, 0);

    view().setImage(sprites().image(2));
    settle();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(test::spriteOf(view().image()), 2);
}

TEST_F(MascotWindows, AChangeOfHerStandingPictureRepaintsOnlyWhatChanged) {
    windows().showMascot();
    settle();
    struct PaintRecorder final : QObject {
        QList<QRect> areas;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                areas.append(static_cast<QPaintEvent*>(event)->region().boundingRect());
            return false;
        }
    } recorder;
    // A standing picture at about the drawn size.
    QImage shown(170, 190, QImage::Format_ARGB32_Premultiplied);
    shown.fill(QColor(230, 120, 160));
    view().setImage(shown);
    settle();
    // Installed after the first picture was painted, so only the changes below are recorded.
    view().installEventFilter(&recorder);
    const QRect whole = view().rect();

    // The same pixels in a new image: nothing to draw.
    view().setImage(shown.copy());
    settle();
    EXPECT_TRUE(recorder.areas.isEmpty());

    // Her eyes close: a small band in the upper part of the picture.
    QImage blink = shown.copy();
    const QRect eyes(60, 50, 50, 8);
    QPainter(&blink).fillRect(eyes, QColor(40, 20, 20));
    view().setImage(blink);
    settle();
    ASSERT_EQ(recorder.areas.size(), 1);
    const QRect painted = recorder.areas.first();
    // The repainted box must be smaller than a tenth of the view. It must still cover the eye band
    // mapped into the drawn target: picture coordinates scaled by target width over picture width
    // and offset by the target's top-left.
    EXPECT_LT(painted.width() * painted.height(), whole.width() * whole.height() / 10);
    const QRectF target = standingSprite(QSizeF(blink.size()), QSizeF(whole.size()), 1).target;
    const double scale = target.width() / blink.width();
    EXPECT_TRUE(painted.contains(
        QRectF(target.topLeft() + QPointF(eyes.topLeft()) * scale, QSizeF(eyes.size()) * scale)
            .toAlignedRect()));

    // A picture of another size, or one that changes while she pops, is drawn whole.
    recorder.areas.clear();
    view().setImage(shown.scaled(shown.size() / 2));
    settle();
    view().startPop();
    view().setImage(blink);
    settle();
    ASSERT_FALSE(recorder.areas.isEmpty());
    for (const QRect& area : recorder.areas)
        EXPECT_EQ(area, whole);
}

TEST_F(MascotWindows, AStrollWalksHerMirroredToARandomSpotAndEndsTheStroll) {
    windows().showMascot();
    strollRandom.queueFractions({0.0});  // the leftmost spot, 12 points from the edge
    emit idleLife().strollRequested();
    EXPECT_TRUE(animator().strolling());
    EXPECT_TRUE(view().walking());
    EXPECT_TRUE(view().mirrored()) << "walking left";
    EXPECT_EQ(test::spriteOf(view().image()), 23);

    QList<int> shown;
    double t = 1.0;
    for (int frame = 0; frame < 1000 && view().walking(); ++frame) {
        // Steps of 0.05 s. A sprite is recorded only when it differs from the last one, so the
        // list shows the cycle 23, 24, 25 wrapping back to 23.
        view().stepMotion(t += 0.05);
        if (shown.isEmpty() || shown.last() != test::spriteOf(view().image()))
            shown.append(test::spriteOf(view().image()));
    }
    EXPECT_FALSE(view().walking());
    EXPECT_FALSE(animator().strolling());
    EXPECT_FALSE(view().mirrored());
    // x 12 is the stroll's leftmost spot on this screen, and her y is unchanged by the walk.
    EXPECT_EQ(mascot().pos(), QPoint(12, bottomRight.y()));
    EXPECT_EQ(savedFrame(), mascot().geometry());
    EXPECT_EQ(shown.mid(0, 4), (QList<int>{23, 24, 25, 23}));
    EXPECT_EQ(shown.last(), 1) << "the resting sprite after the walk";
}

TEST_F(MascotWindows, FacingLeftSheIsDrawnMirroredWithoutAScaledOrMirroredCopy) {
    // A frame decoded at the size she stands at, with soft colours that differ across, shown
    // from the first paint (the fixture's own sprites are tiny and need scaling).
    QImage frame(standingSpritePixels(QSizeF(mascot().size()), view().devicePixelRatioF()),
                 QImage::Format_ARGB32_Premultiplied);
    // Colour and alpha vary with x and y, so a mirrored drawing differs pixel by pixel from an
    // unmirrored one.
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x)
            frame.setPixel(x, y, qPremultiply(qRgba(x % 256, y % 256, 120, (x * 3 + y) % 256)));
    }
    view().setImage(frame);
    windows().showMascot();
    settle();
    ASSERT_EQ(view().image(), frame);
    // A one-frame walk 100 points to the left; only its facing matters here.
    view().startWalk({frame}, -100, 55, nullptr);
    ASSERT_TRUE(view().mirrored());
    const QImage facingLeft = view().grab().toImage();
    // No copies kept means the mirrored paint used the frame as it was decoded.
    EXPECT_EQ(view().scaledSpritesKept(), 0);

    view().stopWalk();
    // A mirrored image drawn unmirrored must paint the same pixels as the frame drawn mirrored.
    view().setImage(frame.mirrored(true, false));
    EXPECT_EQ(view().grab().toImage(), facingLeft);
    view().setImage(frame);
    EXPECT_NE(view().grab().toImage(), facingLeft);
    EXPECT_EQ(view().scaledSpritesKept(), 0);

    // Carried, she is drawn smaller: that size is scaled and kept.
    const QPointF start = centre();
    mouse(view(), QEvent::MouseButtonPress, start);
    mouse(view(), QEvent::MouseMove, start + QPointF(30, 0));
    ASSERT_TRUE(view().carrying());
    // Painting while carried draws her at the smaller carried size, which does need a scaled copy.
    view().grab();
    EXPECT_GT(view().scaledSpritesKept(), 0);
}

TEST_F(MascotWindows, NoStrollWithTheBubbleOpenWithReducedMotionOrWhileHidden) {
    struct Case {
        const char* name;
        bool bubble;
        bool reduce;
        bool hidden;
    };
    // Each case rebuilds the controller and queues a fraction, so only the blocking condition
    // keeps her from walking; she stays at her start place.
    for (const Case& c :
         {Case{"bubble open", true, false, false}, Case{"reduced motion", false, true, false},
          Case{"hidden", false, false, true}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        windows().showMascot();
        windows().bubbleState().setVisible(c.bubble);
        motion.reduce = c.reduce;
        windows().setMascotHidden(c.hidden);
        settle();
        strollRandom.queueFractions({0.0});
        emit idleLife().strollRequested();
        EXPECT_FALSE(view().walking());
        EXPECT_FALSE(animator().strolling());
        EXPECT_EQ(mascot().pos(), bottomRight);
    }
}

TEST_F(MascotWindows, TheBubbleOpensAboveHerOrBelowNearTheTopAndMovesWithHer) {
    windows().showMascot();
    BubbleWindow& bubble = windows().bubbleWindow();
    windows().bubbleState().setVisible(true);
    settle();
    ASSERT_TRUE(bubble.isVisible());
    EXPECT_EQ(bubble.size(), QSize(300, 184));
    // She stands at (1056, 562), so the bubble's bottom edge, bottom() + 1, is at 570 and its
    // right edge at 1272.
    EXPECT_EQ(bubble.geometry().bottom() + 1, mascot().y() + 8) << "overlapping her top by 8";
    EXPECT_EQ(bubble.geometry().right() + 1, 1280 - 8) << "kept 8 points inside the screen";
    EXPECT_FALSE(windows().bubbleState().belowMascot());

    const QPoint offset = bubble.pos() - mascot().pos();
    // Moving the mascot window alone is expected to carry the bubble along.
    mascot().move(400, 20);
    EXPECT_EQ(bubble.pos() - mascot().pos(), offset) << "the bubble travels with her";

    // At y 20 there is no room above for the 520-point expanded bubble, so it goes below at 20 +
    // 200 − 8 = 212.
    windows().bubbleState().setExpanded(true);
    settle();
    EXPECT_EQ(bubble.size(), QSize(420, 520));
    EXPECT_TRUE(windows().bubbleState().belowMascot()) << "no room above her near the top";
    EXPECT_EQ(bubble.y(), mascot().geometry().bottom() + 1 - 8);

    // Hiding her closes the chat as well as both windows.
    windows().setMascotHidden(true);
    settle();
    EXPECT_FALSE(windows().bubbleState().visible());
    EXPECT_FALSE(bubble.isVisible());
    EXPECT_FALSE(mascot().isVisible());

    windows().setMascotHidden(false);
    windows().bubbleState().setVisible(true);
    settle();
    EXPECT_TRUE(mascot().isVisible());
    EXPECT_TRUE(bubble.isVisible());
    // Showing her again restores the motion link dropped on hiding.
    EXPECT_TRUE(view().hasMotionLink());
}

// Bubble windows among the application's top-level widgets.
int bubbleWindowCount() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<BubbleWindow*>(widget) != nullptr;
    return count;
}

TEST_F(MascotWindows, TheBubbleIsBuiltWhenItFirstOpensAndTheOwnersWireItThen) {
    windows().showMascot();
    int wired = 0;
    ChatBubbleView* wiredView = nullptr;
    // Registered before any bubble exists; hiding, showing and closing do not build one, so the
    // callback does not run yet.
    windows().whenBubbleBuilt(&windows(), [&](ChatBubbleView& bubble) {
        ++wired;
        wiredView = &bubble;
    });
    windows().setMascotHidden(true);
    windows().setMascotHidden(false);
    windows().bubbleState().setVisible(false);
    settle();
    EXPECT_EQ(windows().builtBubbleView(), nullptr);
    EXPECT_EQ(bubbleWindowCount(), 0);
    EXPECT_EQ(wired, 0);

    // The first opening builds the bubble window and runs each registered callback with its view.
    idleLife().toggleChat();
    settle();
    ASSERT_NE(windows().builtBubbleView(), nullptr);
    EXPECT_TRUE(windows().bubbleWindow().isVisible());
    EXPECT_EQ(bubbleWindowCount(), 1);
    EXPECT_EQ(wired, 1);
    EXPECT_EQ(wiredView, windows().builtBubbleView());

    // An owner that comes later wires the bubble that is there, once.
    int lateWired = 0;
    // A callback added after the bubble exists runs at once; closing and reopening later neither
    // rebuilds the bubble nor runs the first callback again.
    windows().whenBubbleBuilt(&windows(), [&](ChatBubbleView&) { ++lateWired; });
    EXPECT_EQ(lateWired, 1);
    windows().bubbleState().setVisible(false);
    windows().bubbleState().setVisible(true);
    settle();
    EXPECT_EQ(wired, 1);
    EXPECT_EQ(bubbleWindowCount(), 1);
}

TEST_F(MascotWindows, AVoiceStartRefusedBeforeTheBubbleExistsIsShownInIt) {
    windows().showMascot();
    ASSERT_EQ(windows().builtBubbleView(), nullptr);
    // A refused voice start with no bubble yet builds one so the message can be shown.
    emit voice->startRefused(QStringLiteral("音声入力には接続が必要だよ"));
    ASSERT_NE(windows().builtBubbleView(), nullptr);
    EXPECT_EQ(windows().builtBubbleView()->voiceHint(),
              std::optional<QString>(QStringLiteral("音声入力には接続が必要だよ")));

    // Once built, the bubble hears refusals itself; the hint is not set twice over.
    emit voice->startRefused(QStringLiteral("もう一度"));
    // The second message replaces the hint, and no second bubble window appears.
    EXPECT_EQ(windows().builtBubbleView()->voiceHint(),
              std::optional<QString>(QStringLiteral("もう一度")));
    EXPECT_EQ(bubbleWindowCount(), 1);
}

TEST_F(MascotWindows, TheEngineAndTheBubbleAgreeWhetherTheChatIsOpen) {
    windows().showMascot();
    struct Step {
        const char* name;
        std::function<void()> act;
        bool open;
    };
    // Steps run in order on one controller, each from the state the previous one left. After each
    // step, the bubble state, the engine's chatOpen and the window's visibility must all agree.
    const std::vector<Step> steps{
        {"her click asks to open", [&] { idleLife().toggleChat(); }, true},
        {"the bubble closes itself", [&] { windows().bubbleState().setVisible(false); }, false},
        {"the shell opens the chat", [&] { windows().bubbleState().setVisible(true); }, true},
        {"the engine asks to close", [&] { emit idleLife().chatOpenRequested(false); }, false},
        {"the engine asks to open", [&] { emit idleLife().chatOpenRequested(true); }, true},
        {"hiding her closes it", [&] { windows().setMascotHidden(true); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        settle();
        EXPECT_EQ(windows().bubbleState().visible(), step.open);
        EXPECT_EQ(idleLife().chatOpen(), step.open);
        EXPECT_EQ(windows().bubbleWindow().isVisible(), step.open);
    }
}

}  // namespace
}  // namespace kiroa
