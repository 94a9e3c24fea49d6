#include "platform/KeyEventSource.h"
#include "support/ChildProcess.h"
#include "support/FakeKeyboard.h"
#include "support/KeyboardGrab.h"
#include "support/PrivateBus.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "voice/VoiceHotkeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QWindow>

#include <X11/keysym.h>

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
        auto x11 = [&seen, display](KeyEventHandler handler, const HotkeyShortcut&) {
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
        ASSERT_TRUE(monitor.isListening()) << c.setting;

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

// F5 pressed in a window of this application, as Qt delivers it.
void pressF5InOwnWindow() {
    QWindow window;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier, 0, XK_F5, 0);
    QCoreApplication::sendEvent(&window, &press);
}

TEST(X11KeyEventSource, TheLocalMonitorListensOnlyWhereThereIsNoGlobalOne) {
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    test::ScopedEnvironment display("DISPLAY", xvfb.display().toLocal8Bit());
    // A session bus without the shortcuts portal, as on a desktop that has none.
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    test::ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
    const VoiceHotkey f5 = *VoiceHotkey::parse(QStringLiteral("f5"));
    struct Case {
        const char* name;
        std::optional<QByteArray> waylandDisplay;
        int pressesFromOwnWindow;
    };
    const Case cases[] = {
        {"X11: the global monitor sees every key itself", std::nullopt, 0},
        {"Wayland: only the local monitor", QByteArray("wayland-0"), 1},
    };
    for (const Case& c : cases) {
        test::ScopedEnvironment wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        int presses = 0;
        VoiceHotkeyMonitor monitor(
            f5, [&presses] { ++presses; }, [] {}, platformKeyEventSources());
        monitor.start();
        EXPECT_TRUE(monitor.isListening()) << c.name;
        pressF5InOwnWindow();
        EXPECT_EQ(presses, c.pressesFromOwnWindow) << c.name;
    }
}

// An open menu grabs the keyboard; the hold's release must still arrive.
TEST(X11KeyEventSource, SeesTheKeysWhileAnotherClientGrabsTheKeyboard) {
    test::XvfbServer xvfb;
    ASSERT_FALSE(xvfb.display().isEmpty()) << "Xvfb did not start";
    const test::KeyboardGrab grab(xvfb.display());
    ASSERT_TRUE(grab.active());

    std::vector<KeyEvent> seen;
    std::unique_ptr<KeyEventSource> source = installX11KeyEventSource(
        [&seen](const KeyEvent& event) { seen.push_back(event); }, xvfb.display());
    ASSERT_TRUE(source);

    for (const char* step : {"keydown", "keyup"}) {
        ASSERT_EQ(
            test::runProgram(QStringLiteral("xdotool"),
                             {QString::fromLatin1(step), QStringLiteral("F5")}, xvfb.environment()),
            0);
    }
    EXPECT_TRUE(test::waitUntil([&seen] { return seen.size() >= 2; }, 5s));
    EXPECT_EQ(seen,
              (std::vector<KeyEvent>{test::keyDown(VirtualKey::f5), test::keyUp(VirtualKey::f5)}));
}

TEST(X11KeyEventSource, IsAbsentWithoutAnXServer) {
    EXPECT_EQ(installX11KeyEventSource([](const KeyEvent&) {}, QStringLiteral(":9999")), nullptr);
}

}  // namespace
}  // namespace kiroa
