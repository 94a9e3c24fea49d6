/*
 * Tests VoiceHotkeyMonitor, which turns key events from one event source into one press callback
 * when a hold of its hotkey begins and one release when it ends. FakeKeyboard delivers key-down
 * and key-up events, optionally flagged as auto-repeat, and flags-changed events carrying the
 * modifier bits; MonitorFixture parses a setting, builds the monitor and starts it. A monitor
 * installs its source only on start. stop and endHold end a hold in progress with its release,
 * after which the key's own release reports nothing. Source factories are tried in order and the
 * first that accepts is kept.
 */
#include "platform/KeyEvent.h"
#include "support/FakeKeyboard.h"
#include "voice/VoiceHotkeyMonitor.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::FakeKeyboard;
using test::flagsChanged;
using test::keyDown;
using test::keyUp;

constexpr quint64 shift = ModifierFlag::shift;
constexpr quint64 option = ModifierFlag::option;
constexpr quint64 command = ModifierFlag::command;
// The device-dependent low bits macOS sets beside the flags (left/right key, etc.).
constexpr quint64 deviceBits = 0x108;

// One monitor on a fake keyboard that writes "press" and "release" into `calls`.
struct MonitorFixture {
    // The parsed setting is dereferenced directly, so every setting used must parse; monitor is
    // declared last so keyboard and calls exist first.
    explicit MonitorFixture(const QString& setting)
        : monitor(
              *VoiceHotkey::parse(setting), [this] { calls.append(QStringLiteral("press")); },
              [this] { calls.append(QStringLiteral("release")); }, {keyboard.factory()}) {
        monitor.start();
    }

    FakeKeyboard keyboard;
    QStringList calls;
    VoiceHotkeyMonitor monitor;
};

struct HoldCase {
    const char* name;
    const char* hotkey;
    std::vector<KeyEvent> events;
    QStringList expected;
};

// Auto-repeated key-downs inside a hold add nothing, and a repeat with no fresh key-down before it
// never starts one. For option+space the space key-down must carry the option bit; shift and
// device bits beside it are tolerated, but shift alone is not enough. Once begun, the hold lasts
// until space goes up, even if option is let go first.
TEST(VoiceHotkeyMonitor, ReportsOnePressAndOneReleasePerHold) {
    const QStringList press{QStringLiteral("press")};
    const QStringList pressRelease{QStringLiteral("press"), QStringLiteral("release")};
    // A modifier-only hotkey such as rightCommand is followed through flags-changed events of its
    // own key code: the hold starts when it reports the command bit set and ends only when it
    // reports the bit clear. So while left command keeps the bit set no release comes, a repeated
    // report with the bit set neither releases nor presses again, left command's own events count
    // for nothing, and key-down or key-up of the modifier are ignored.
    const HoldCase cases[] = {
        {"F5 held with auto-repeat",
         "f5",
         {keyDown(VirtualKey::f5), keyDown(VirtualKey::f5, 0, true),
          keyDown(VirtualKey::f5, 0, true), keyDown(VirtualKey::f5, 0, true)},
         press},
        {"F5 held and let go",
         "f5",
         {keyDown(VirtualKey::f5), keyUp(VirtualKey::f5)},
         pressRelease},
        {"a repeat alone does not begin a hold", "f5", {keyDown(VirtualKey::f5, 0, true)}, {}},
        {"other keys are ignored",
         "f5",
         {keyDown(VirtualKey::f6), keyUp(VirtualKey::f6), keyDown(VirtualKey::space)},
         {}},
        {"option-space with shift also held",
         "option+space",
         {flagsChanged(VirtualKey::option, option), flagsChanged(VirtualKey::shift, option | shift),
          keyDown(VirtualKey::space, option | shift | deviceBits)},
         press},
        {"space alone", "option+space", {keyDown(VirtualKey::space), keyUp(VirtualKey::space)}, {}},
        {"space with shift only",
         "option+space",
         {keyDown(VirtualKey::space, shift | deviceBits)},
         {}},
        {"option let go before space",
         "option+space",
         {keyDown(VirtualKey::space, option), flagsChanged(VirtualKey::option, 0),
          keyDown(VirtualKey::space, 0, true), keyUp(VirtualKey::space, 0)},
         pressRelease},
        {"right command pressed and let go",
         "rightCommand",
         {flagsChanged(VirtualKey::rightCommand, command | deviceBits),
          flagsChanged(VirtualKey::rightCommand, 0)},
         pressRelease},
        {"left command held while right command is let go",
         "rightCommand",
         {flagsChanged(VirtualKey::command, command),
          flagsChanged(VirtualKey::rightCommand, command),
          flagsChanged(VirtualKey::rightCommand, command)},
         press},
        {"the release comes once the flag clears",
         "rightCommand",
         {flagsChanged(VirtualKey::rightCommand, command),
          flagsChanged(VirtualKey::rightCommand, command),
          flagsChanged(VirtualKey::rightCommand, 0)},
         pressRelease},
        {"left command alone is another key",
         "rightCommand",
         {flagsChanged(VirtualKey::command, command), flagsChanged(VirtualKey::command, 0)},
         {}},
        {"a modifier hotkey ignores key-down and key-up",
         "rightCommand",
         {keyDown(VirtualKey::rightCommand, command), keyUp(VirtualKey::rightCommand, 0)},
         {}},
        {"right option",
         "rightOption",
         {flagsChanged(VirtualKey::rightOption, option), flagsChanged(VirtualKey::rightOption, 0)},
         pressRelease},
    };
    for (const HoldCase& c : cases) {
        // A fresh fixture per case, so no hold state carries over between cases.
        MonitorFixture fixture(QString::fromUtf8(c.hotkey));
        for (const KeyEvent& event : c.events)
            fixture.keyboard.send(event);
        EXPECT_EQ(fixture.calls, c.expected) << c.name;
    }
}

TEST(VoiceHotkeyMonitor, StopDuringAHoldReportsTheReleaseOnceAndTheNextMonitorStartsIdle) {
    auto fixture = std::make_unique<MonitorFixture>(QStringLiteral("f5"));
    fixture->keyboard.send(keyDown(VirtualKey::f5));
    // stop during a hold delivers the release at once and removes the installed source.
    fixture->monitor.stop();
    EXPECT_EQ(fixture->calls, (QStringList{QStringLiteral("press"), QStringLiteral("release")}));
    EXPECT_EQ(fixture->keyboard.installedSources(), 0u);

    // Stopped: neither the key going up nor a second stop reports anything more.
    fixture->keyboard.send(keyUp(VirtualKey::f5));
    fixture->monitor.stop();
    EXPECT_EQ(fixture->calls.size(), 2);

    // The setting changes while the key is still down: the new monitor waits for a new press.
    MonitorFixture replacement(QStringLiteral("f6"));
    // The first event the new monitor sees is a key-up with no key-down before it, which must
    // neither release nor start a hold.
    replacement.keyboard.send(keyUp(VirtualKey::f6));
    EXPECT_FALSE(replacement.monitor.isActive());
    EXPECT_TRUE(replacement.calls.isEmpty());
}

TEST(VoiceHotkeyMonitor, ListensThroughTheFirstSourceThePlatformProvidesOnly) {
    FakeKeyboard refused;
    FakeKeyboard preferred;
    FakeKeyboard fallback;
    int presses = 0;
    VoiceHotkeyMonitor monitor(
        *VoiceHotkey::parse(QStringLiteral("f5")), [&presses] { ++presses; }, [] {},
        {refused.factory(/*refuse=*/true), preferred.factory(), fallback.factory()});
    EXPECT_FALSE(monitor.isListening());
    EXPECT_EQ(preferred.installedSources(), 0u);

    monitor.start();
    EXPECT_TRUE(monitor.isListening());
    EXPECT_EQ(preferred.installedSources(), 1u);
    EXPECT_EQ(fallback.installedSources(), 0u);
    preferred.send(keyDown(VirtualKey::f5));
    EXPECT_EQ(presses, 1);

    monitor.stop();
    EXPECT_FALSE(monitor.isListening());
    EXPECT_EQ(preferred.installedSources(), 0u);
}

TEST(VoiceHotkeyMonitor, EndingAHoldReportsItsReleaseAndTheKeysOwnReleaseNothing) {
    MonitorFixture fixture(QStringLiteral("f5"));
    fixture.keyboard.send(keyDown(VirtualKey::f5));
    fixture.keyboard.send(keyDown(VirtualKey::f5, 0, true));
    // endHold during auto-repeat sends the release and leaves the monitor inactive; the later
    // repeat and key-up are swallowed, and a second endHold while idle adds nothing.
    fixture.monitor.endHold();
    EXPECT_FALSE(fixture.monitor.isActive());
    // The key is still down and repeating; then it is let go, and pressed again.
    fixture.keyboard.send(keyDown(VirtualKey::f5, 0, true));
    fixture.keyboard.send(keyUp(VirtualKey::f5));
    fixture.monitor.endHold();
    fixture.keyboard.send(keyDown(VirtualKey::f5));
    EXPECT_EQ(fixture.calls, (QStringList{QStringLiteral("press"), QStringLiteral("release"),
                                          QStringLiteral("press")}));
    // Unlike stop, endHold keeps the source installed.
    EXPECT_TRUE(fixture.monitor.isListening());
}

// A source that binds a desktop shortcut reports only the press and release it was given; those
// must make one hold of the hotkey they were made for.
TEST(VoiceHotkeyMonitor, TheShortcutItAsksForIsOneHoldOfItsHotkey) {
    struct Case {
        const char* hotkey;
        const char* trigger;
    };
    // The preferred trigger is in the desktop shortcut notation: option becomes ALT, right option
    // Alt_R, and fn has no trigger text; hotkey settings in other spellings, such as F5 or right
    // option, parse too. Each shortcut still gets a description and a press and release that form
    // one hold.
    for (const Case& c : {Case{"F5", "F5"}, Case{"option+space", "ALT+space"},
                          Case{"right option", "Alt_R"}, Case{"fn", ""}}) {
        SCOPED_TRACE(c.hotkey);
        MonitorFixture fixture(QString::fromUtf8(c.hotkey));
        const HotkeyShortcut& shortcut = fixture.keyboard.lastShortcut;
        EXPECT_EQ(shortcut.preferredTrigger, QString::fromUtf8(c.trigger));
        EXPECT_FALSE(shortcut.description.isEmpty());
        fixture.keyboard.send(shortcut.press);
        fixture.keyboard.send(shortcut.release);
        EXPECT_EQ(fixture.calls, (QStringList{QStringLiteral("press"), QStringLiteral("release")}));
    }
}

TEST(VoiceHotkeyMonitor, ACallbackMayStopItsOwnMonitor) {
    FakeKeyboard keyboard;
    QStringList calls;
    // Declared before it is assigned, so the press callback can capture the pointer by reference
    // and stop the monitor through it.
    std::unique_ptr<VoiceHotkeyMonitor> monitor;
    monitor = std::make_unique<VoiceHotkeyMonitor>(
        *VoiceHotkey::parse(QStringLiteral("f5")),
        [&] {
            calls.append(QStringLiteral("press"));
            // Stopping from inside its own press callback still delivers the release once and
            // removes the source.
            monitor->stop();
        },
        [&] { calls.append(QStringLiteral("release")); },
        QList<KeyEventSourceFactory>{keyboard.factory()});
    monitor->start();
    keyboard.send(keyDown(VirtualKey::f5));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("press"), QStringLiteral("release")}));
    EXPECT_EQ(keyboard.installedSources(), 0u);
}

}  // namespace
}  // namespace kiroa
