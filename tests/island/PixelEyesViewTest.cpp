/*
 * Tests PixelEyesView and its EyeMotion against fakes for the pointer, screen, clock and
 * scheduler. It checks that each mood sets blinking, the thinking wander and the drawn shape, and
 * that a blink hides the pupils. Ticks must run only while the view is shown and unpaused, and
 * repaints must happen only when the drawn cells change. Shapes are checked by counting pixels of
 * the exact pupil and heart colours in an off-screen drawing.
 */
#include "mascot/PixelEyesView.h"
#include "support/FakeClock.h"
#include "support/FakePlatform.h"
#include "support/FakeScheduler.h"
#include "support/PointerSource.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

class HandPointer final : public PointerSource {
public:
    QPointF position() const override { return at; }
    // The pointer starts at x 640, the middle of the fake screen's 1280-point width.
    QPointF at{640, 300};
};

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        // Returning false lets every event, paints included, still reach the widget.
        return false;
    }
    int paints = 0;
};

// Pupil and heart use their own colours, so counting pixels of exactly these values finds only
// those shapes.
const QColor pupil = QColor::fromRgbF(0.27f, 0.16f, 0.25f);
const QColor heart = QColor::fromRgbF(1.0f, 0.4f, 0.62f);

class PixelEyes : public ::testing::Test {
protected:
    PixelEyes() {
        screens.screens = {ScreenGeometry{.available = QRectF(0, 0, 1280, 800)}};
        view.setPupil(pupil);
        view.setHeart(heart);
        view.setColor(QColor(255, 150, 170));
    }

    // The eyes as drawn now on a 220 × 32 canvas over black, four pixels per point.
    QImage drawn() const {
        // 880 × 128 pixels is the 220 × 32 point canvas at four pixels per point, matching
        // painter.scale(4, 4).
        QImage image(880, 128, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.scale(4, 4);
        view.paintEyes(painter, QSizeF(220, 32));
        return image;
    }

    static int count(const QImage& image, const QColor& colour) {
        int found = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                found += image.pixelColor(x, y).rgb() == colour.rgb();
        }
        return found;
    }

    test::FakeScreenInfo screens;
    HandPointer pointer;
    test::FakeClock clock;
    test::FakeScheduler scheduler{clock};
    PixelEyesView view{pointer, screens, scheduler};
};

TEST_F(PixelEyes, EachMoodSetsBlinkingAndTheWanderPattern) {
    struct Case {
        EyeMood mood;
        bool blinks;
        bool thinking;
    };
    for (const Case& c :
         {Case{EyeMood::normal, true, false}, Case{EyeMood::happy, false, false},
          Case{EyeMood::sleepy, false, false}, Case{EyeMood::surprised, true, false},
          Case{EyeMood::thinking, true, true}, Case{EyeMood::sad, false, false},
          Case{EyeMood::love, false, false}}) {
        view.setMood(c.mood);
        EXPECT_EQ(view.motion().blinks(), c.blinks) << int(c.mood);
        EXPECT_EQ(view.motion().thinking(), c.thinking) << int(c.mood);
    }
}

TEST_F(PixelEyes, EachMoodHasItsOwnShape) {
    // Pupils (and white highlights) for open eyes, none for closed arcs, hearts for love.
    struct Case {
        EyeMood mood;
        bool pupils;
        bool hearts;
    };
    for (const Case& c : {Case{EyeMood::normal, true, false}, Case{EyeMood::surprised, true, false},
                          Case{EyeMood::thinking, true, false}, Case{EyeMood::sad, true, false},
                          Case{EyeMood::happy, false, false}, Case{EyeMood::sleepy, false, false},
                          Case{EyeMood::love, false, true}}) {
        view.setMood(c.mood);
        const QImage image = drawn();
        EXPECT_EQ(count(image, pupil) > 0, c.pupils) << int(c.mood);
        EXPECT_EQ(count(image, heart) > 0, c.hearts) << int(c.mood);
    }

    // Surprise shrinks the pupils; sadness lowers a lid over the top of the eye.
    view.setMood(EyeMood::normal);
    const QImage normal = drawn();
    view.setMood(EyeMood::surprised);
    EXPECT_LT(count(drawn(), pupil), count(normal, pupil));
    const EyeGeometry eyes = eyeGeometry(QSizeF(220, 32), 0);
    // A point 0.8 eye sizes above the left eye's position, scaled by 4 into image pixels; it is
    // white on a normal eye and black once the sad lid covers it.
    const QPoint upper = ((eyes.left - QPointF(0, 0.8 * eyes.size)) * 4).toPoint();
    EXPECT_EQ(normal.pixelColor(upper), QColor(Qt::white));
    view.setMood(EyeMood::sad);
    EXPECT_EQ(drawn().pixelColor(upper), QColor(Qt::black));
}

TEST_F(PixelEyes, ABlinkClosesOpenEyes) {
    view.motion().tick();  // frame 1: frame mod 126 < 3
    ASSERT_TRUE(view.motion().blink());
    EXPECT_EQ(count(drawn(), pupil), 0);
    view.motion().tick();
    view.motion().tick();
    ASSERT_FALSE(view.motion().blink());
    EXPECT_GT(count(drawn(), pupil), 0);
}

TEST_F(PixelEyes, TicksOnlyOnScreenAndUnpausedAndKeepsItsPlaceWhenPaused) {
    EXPECT_FALSE(view.motion().running()) << "not on screen yet";
    view.show();
    EXPECT_TRUE(view.motion().running());
    // Forty ticks of the fake scheduler give frame 40.
    scheduler.advance(EyeMotion::tickMs * 40);
    const int frame = view.motion().frame();
    const double gaze = view.motion().gaze();
    EXPECT_EQ(frame, 40);

    view.setPaused(true);
    EXPECT_FALSE(view.motion().running());
    // Five seconds paused change neither the frame nor the gaze.
    scheduler.advance(5000);
    EXPECT_EQ(view.motion().frame(), frame);
    EXPECT_EQ(view.motion().gaze(), gaze);

    view.setPaused(false);
    scheduler.advance(EyeMotion::tickMs);
    EXPECT_EQ(view.motion().frame(), frame + 1);

    view.hide();
    EXPECT_FALSE(view.motion().running());
    view.setPaused(false);
    // Running needs both conditions, shown and unpaused, so un-pausing alone is not enough.
    EXPECT_FALSE(view.motion().running()) << "un-pausing a hidden view starts nothing";
}

TEST_F(PixelEyes, RepaintsOnlyWhenWhatItShowsChanges) {
    view.setPx(3);
    view.resize(220, 32);
    view.show();
    PaintCounter counter;
    view.installEventFilter(&counter);
    QSignalSpy gazeChanges(&view.motion(), &EyeMotion::gazeChanged);
    // The pointer wobbles a little either side of the middle of the screen: the gaze follows,
    // by less than half a cell.
    auto tickWith = [&](double x) {
        // y alternates between 300 and 301, so the pointer moves on every tick even when x stays
        // the same.
        pointer.at = QPointF(x, pointer.at.y() == 300 ? 301 : 300);
        scheduler.advance(EyeMotion::tickMs);
        QApplication::processEvents();
    };
    tickWith(640);
    tickWith(640);
    tickWith(640);  // past the first blink (frames 1 and 2)
    counter.paints = 0;
    for (int i = 0; i < 100; ++i)
        tickWith(i % 2 ? 640 + 6 : 640 - 6);
    EXPECT_GT(gazeChanges.count(), 50);
    EXPECT_EQ(counter.paints, 0);

    // A blink is two repaints: shut, open.
    while (view.motion().frame() < 130)
        tickWith(640);
    EXPECT_EQ(counter.paints, 2);

    // A look to the far side moves the eyes by several cells, a repaint per cell at the most.
    counter.paints = 0;
    // Thirty ticks with the pointer at the far right edge: at least two repaints, and no more than
    // six.
    for (int i = 0; i < 30; ++i)
        tickWith(1280);
    EXPECT_GT(counter.paints, 1);
    EXPECT_LE(counter.paints, 6);
}

}  // namespace
}  // namespace kiroa
