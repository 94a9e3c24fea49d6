#include "platform/KeyEventSource.h"
#include "support/ChildProcess.h"
#include "support/FakeKeyboard.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "voice/VoiceHotkeyMonitor.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using namespace std::chrono_literals;

void processEventsFor(std::chrono::milliseconds duration) {
    test::waitUntil([] { return false; }, duration);
}

struct HotkeyCase {
    const char* setting;
    const char* xKey;
    std::vector<KeyEvent> events;
};

// A real X server and real key presses (XTEST through xdotool): the raw-key source must see them
// although no window of this process has the focus, and the server's auto-repeat (which core
// clients see as a stream of presses and releases) must not add presses or releases.
TEST(X11KeyEventSource, HoldingTheHotkeyGivesOnePressAndOneRelease) {
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";

    const HotkeyCase cases[] = {
        {"f5", "F5", {test::keyDown(VirtualKey::f5), test::keyUp(VirtualKey::f5)}},
        {"rightOption",
         "Alt_R",
         {test::flagsChanged(VirtualKey::rightOption, ModifierFlag::option),
          test::flagsChanged(VirtualKey::rightOption, 0)}},
    };
    for (const HotkeyCase& c : cases) {
        QStringList calls;
        std::vector<KeyEvent> seen;
        const QString display = xvfb.display();
        auto x11 = [&seen, display](KeyEventHandler handler) {
            return installX11KeyEventSource(
                [&seen, handler](const KeyEvent& event) {
                    seen.push_back(event);
                    handler(event);
                },
                display);
        };
        VoiceHotkeyMonitor monitor(
            *VoiceHotkey::parse(QString::fromUtf8(c.setting)),
            [&calls] { calls.append(QStringLiteral("press")); },
            [&calls] { calls.append(QStringLiteral("release")); }, {x11});
        monitor.start();
        ASSERT_EQ(monitor.monitorCount(), 1) << c.setting;

        const QString key = QString::fromLatin1(c.xKey);
        ASSERT_EQ(test::runProgram(QStringLiteral("xdotool"), {QStringLiteral("keydown"), key},
                                   xvfb.environment()),
                  0);
        // Longer than the server's auto-repeat delay (660 ms by default).
        processEventsFor(1200ms);
        ASSERT_EQ(test::runProgram(QStringLiteral("xdotool"), {QStringLiteral("keyup"), key},
                                   xvfb.environment()),
                  0);
        EXPECT_TRUE(test::waitUntil([&calls] { return calls.size() >= 2; }, 5s)) << c.setting;
        processEventsFor(100ms);

        EXPECT_EQ(calls, (QStringList{QStringLiteral("press"), QStringLiteral("release")}))
            << c.setting;
        // xdotool also presses left Alt around a right Alt; only the hotkey's own key matters.
        std::erase_if(seen, [&monitor](const KeyEvent& event) {
            return event.keyCode != monitor.hotkey().keyCode;
        });
        EXPECT_EQ(seen, c.events) << c.setting;
        monitor.stop();
    }
}

TEST(X11KeyEventSource, TheGlobalMonitorIsAbsentUnderWaylandAndTheLocalOneRemains) {
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    test::ScopedEnvironment display("DISPLAY", xvfb.display().toLocal8Bit());
    const VoiceHotkey f5 = *VoiceHotkey::parse(QStringLiteral("f5"));
    {
        test::ScopedEnvironment wayland("WAYLAND_DISPLAY", std::nullopt);
        VoiceHotkeyMonitor monitor(
            f5, [] {}, [] {});
        monitor.start();
        EXPECT_EQ(monitor.monitorCount(), 2);
    }
    {
        test::ScopedEnvironment wayland("WAYLAND_DISPLAY", "wayland-0");
        EXPECT_EQ(installGlobalKeyEventSource([](const KeyEvent&) {}), nullptr);
        VoiceHotkeyMonitor monitor(
            f5, [] {}, [] {});
        monitor.start();
        EXPECT_EQ(monitor.monitorCount(), 1);
    }
}

TEST(X11KeyEventSource, IsAbsentWithoutAnXServer) {
    EXPECT_EQ(installX11KeyEventSource([](const KeyEvent&) {}, QStringLiteral(":9999")), nullptr);
}

}  // namespace
}  // namespace kiroa
