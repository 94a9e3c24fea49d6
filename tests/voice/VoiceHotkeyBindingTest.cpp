/*
 * Tests VoiceHotkeyBinding, which owns the monitor for the current hotkey setting and replaces it
 * each time apply is called. BindingFixture sends key events through a FakeKeyboard and logs the
 * press and release callbacks in order, so a test reads the whole history from one list.
 */
#include "platform/KeyEvent.h"
#include "support/FakeKeyboard.h"
#include "voice/VoiceHotkeyBinding.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::FakeKeyboard;
using test::keyDown;
using test::keyUp;

// A binding on a fake keyboard that writes "press" and "release" into `calls`.
struct BindingFixture {
    // The binding is declared after keyboard and calls, so both exist before it is built and
    // before its callbacks can run.
    BindingFixture()
        : binding([this] { calls.append(QStringLiteral("press")); },
                  [this] { calls.append(QStringLiteral("release")); }, {keyboard.factory()}) {}

    FakeKeyboard keyboard;
    QStringList calls;
    VoiceHotkeyBinding binding;
};

TEST(VoiceHotkeyBinding, ApplyingAgainDuringAHoldReportsItsReleaseOnce) {
    struct Case {
        const char* setting;
        bool watches;
    };
    const QStringList pressRelease{QStringLiteral("press"), QStringLiteral("release")};
    // Re-applying the same key, a different one, or off all end the hold in progress with exactly
    // one release; off also leaves no monitor and no installed source.
    for (const Case& c : {Case{"f6", true}, Case{"f5", true}, Case{"off", false}}) {
        SCOPED_TRACE(c.setting);
        BindingFixture fixture;
        fixture.binding.apply(QStringLiteral("f5"));
        fixture.keyboard.send(keyDown(VirtualKey::f5));
        fixture.binding.apply(QString::fromUtf8(c.setting));
        EXPECT_EQ(fixture.calls, pressRelease) << "the recording the hold started ends";

        // The old key's own release reports nothing more.
        fixture.keyboard.send(keyUp(VirtualKey::f5));
        EXPECT_EQ(fixture.calls, pressRelease);
        EXPECT_EQ(fixture.binding.monitor() != nullptr, c.watches);
        // One installed source with a new monitor shows the old monitor's source was removed, not
        // left beside it.
        EXPECT_EQ(fixture.keyboard.installedSources(), c.watches ? 1u : 0u);
    }
}

TEST(VoiceHotkeyBinding, TheNewHotkeyAloneIsWatched) {
    BindingFixture fixture;
    fixture.binding.apply(QStringLiteral("f5"));
    fixture.binding.apply(QStringLiteral("f6"));
    fixture.keyboard.send(keyDown(VirtualKey::f5));
    fixture.keyboard.send(keyUp(VirtualKey::f5));
    EXPECT_TRUE(fixture.calls.isEmpty());
    fixture.keyboard.send(keyDown(VirtualKey::f6));
    // endHold ends the hold without a key-up and still yields the release.
    fixture.binding.endHold();
    EXPECT_EQ(fixture.calls, (QStringList{QStringLiteral("press"), QStringLiteral("release")}));
}

}  // namespace
}  // namespace kiroa
