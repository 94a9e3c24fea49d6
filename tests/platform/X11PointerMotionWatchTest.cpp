#include "platform/PointerMotionWatch.h"
#include "support/ChildProcess.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace std::chrono_literals;

// A real X server and pointer movements as a mouse makes them (XTEST through xdotool; a warp to
// a place sends no raw events).
class X11PointerMotionWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
        watch = openX11PointerMotionWatch(xvfb.display());
        ASSERT_NE(watch, nullptr);
    }

    void moveBy(int dx, int dy) {
        ASSERT_EQ(test::runProgram(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                    QString::number(dx), QString::number(dy)},
                                   xvfb.environment()),
                  0);
    }
    static void settle() {
        test::waitUntil([] { return false; }, 300ms);
    }

    test::XvfbServer xvfb;
    std::unique_ptr<PointerMotionWatch> watch;
};

TEST_F(X11PointerMotionWatchTest, AnswersEachWaitOnceAtTheNextMovement) {
    int first = 0;
    int second = 0;
    auto waitFirst = watch->onNextMove([&first] { ++first; });
    auto waitSecond = watch->onNextMove([&second] { ++second; });
    settle();
    EXPECT_EQ(first + second, 0) << "the pointer has not moved yet";

    moveBy(100, 100);
    EXPECT_TRUE(test::waitUntil([&] { return first == 1 && second == 1; }, 5s));
    moveBy(200, -50);
    settle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    // Asked again after movements nobody waited for, it still hears the next one.
    auto again = watch->onNextMove([&first] { ++first; });
    moveBy(-30, 70);
    EXPECT_TRUE(test::waitUntil([&] { return first == 2; }, 5s));
}

TEST_F(X11PointerMotionWatchTest, ADroppedWaitIsNotAnswered) {
    int calls = 0;
    auto dropped = watch->onNextMove([&calls] { ++calls; });
    dropped.reset();
    // A wait that drops itself from inside its answer is fine as well.
    std::unique_ptr<PointerMotionWatch::Waiting> selfDropping;
    selfDropping = watch->onNextMove([&] {
        selfDropping.reset();
        calls += 10;
    });
    moveBy(20, 20);
    EXPECT_TRUE(test::waitUntil([&calls] { return calls >= 10; }, 5s));
    settle();
    EXPECT_EQ(calls, 10);
}

}  // namespace
}  // namespace kiroa
