/*
 * Tests SingleInstance, which is keyed by a folder path. A listening instance receives
 * reopenRequested when another instance for the same folder calls notifyRunning, and that call
 * returns true. A different folder reaches no one. After close, a later instance for the same
 * folder finds no listener and can listen in its place.
 */
#include "app/SingleInstance.h"

#include "support/RunTask.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(SingleInstance, ASecondLaunchReachesTheFirstOfTheSameFolderOnly) {
    const test::TempHome home;
    SingleInstance running(home.path(QStringLiteral("a")));
    ASSERT_TRUE(running.listen());
    int reopened = 0;
    QObject::connect(&running, &SingleInstance::reopenRequested, [&] { ++reopened; });

    EXPECT_TRUE(SingleInstance(home.path(QStringLiteral("a"))).notifyRunning());
    // The signal can arrive after notifyRunning returns, so the counter is polled.
    EXPECT_TRUE(test::waitUntil([&] { return reopened == 1; }));

    EXPECT_FALSE(SingleInstance(home.path(QStringLiteral("b"))).notifyRunning());
}

TEST(SingleInstance, AClosedInstanceLetsItsSuccessorTakeOver) {
    const test::TempHome home;
    SingleInstance first(home.path());
    ASSERT_TRUE(first.listen());
    first.close();

    SingleInstance successor(home.path());
    // Checked before `successor` listens, so a false result shows that nothing answers once the
    // first instance has closed.
    EXPECT_FALSE(successor.notifyRunning());
    ASSERT_TRUE(successor.listen());
    bool reopened = false;
    QObject::connect(&successor, &SingleInstance::reopenRequested, [&] { reopened = true; });
    EXPECT_TRUE(SingleInstance(home.path()).notifyRunning());
    EXPECT_TRUE(test::waitUntil([&] { return reopened; }));
}

}  // namespace
}  // namespace kiroa
