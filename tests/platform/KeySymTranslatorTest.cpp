/*
 * Drives KeySymTranslator through short sequences of X keysyms and compares each result with the
 * expected KeyEvent, or with no event at all. The cases cover how the left and right Super, Alt,
 * AltGr, Control and Shift keys map to virtual keys and modifier flags. They also check that a
 * flag survives while the other side's key is still held, and that held modifiers ride along on
 * space. Further cases cover how repeats are recognised and which keys are dropped.
 */
#include "platform/linux/KeySymTranslator.h"
#include "support/FakeKeyboard.h"

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::flagsChanged;
using test::keyDown;
using test::keyUp;

// One keystroke fed to translate(): the keysym, whether it went down or up, the platform's
// auto-repeat mark, and the event expected back. std::nullopt means the keystroke must yield
// nothing.
struct Step {
    quint32 keysym;
    bool pressed;
    bool autoRepeat;
    std::optional<KeyEvent> expected;
};

constexpr bool down = true;
constexpr bool up = false;

struct SequenceCase {
    const char* name;
    std::vector<Step> steps;
};

TEST(KeySymTranslator, TranslatesKeysAndKeepsTheModifierState) {
    constexpr quint64 command = ModifierFlag::command;
    constexpr quint64 option = ModifierFlag::option;
    constexpr quint64 control = ModifierFlag::control;
    constexpr quint64 shift = ModifierFlag::shift;
    // In the repeat case, a second down without an up counts as a repeat even when unmarked. A
    // marked release is swallowed. Only an unmarked release ends the hold, so the down after it is
    // fresh again. Releasing right Control leaves the control flag set because left Control is
    // still down.
    const SequenceCase cases[] = {
        {"right Super is right command",
         {{XK_Super_R, down, false, flagsChanged(VirtualKey::rightCommand, command)},
          {XK_Super_R, up, false, flagsChanged(VirtualKey::rightCommand, 0)}}},
        {"left Super keeps the command flag while right Super goes up",
         {{XK_Super_L, down, false, flagsChanged(VirtualKey::command, command)},
          {XK_Super_R, down, false, flagsChanged(VirtualKey::rightCommand, command)},
          {XK_Super_R, up, false, flagsChanged(VirtualKey::rightCommand, command)},
          {XK_Super_L, up, false, flagsChanged(VirtualKey::command, 0)}}},
        {"the Alt keys and AltGr are option",
         {{XK_Alt_L, down, false, flagsChanged(VirtualKey::option, option)},
          {XK_Alt_L, up, false, flagsChanged(VirtualKey::option, 0)},
          {XK_Alt_R, down, false, flagsChanged(VirtualKey::rightOption, option)},
          {XK_Alt_R, up, false, flagsChanged(VirtualKey::rightOption, 0)},
          {XK_ISO_Level3_Shift, down, false, flagsChanged(VirtualKey::rightOption, option)},
          {XK_ISO_Level3_Shift, up, false, flagsChanged(VirtualKey::rightOption, 0)}}},
        {"right Control",
         {{XK_Control_R, down, false, flagsChanged(VirtualKey::rightControl, control)},
          {XK_Control_L, down, false, flagsChanged(VirtualKey::control, control)},
          {XK_Control_R, up, false, flagsChanged(VirtualKey::rightControl, control)}}},
        {"space carries the modifiers held",
         {{XK_Alt_L, down, false, flagsChanged(VirtualKey::option, option)},
          {XK_Shift_R, down, false, flagsChanged(VirtualKey::rightShift, option | shift)},
          {XK_space, down, false, keyDown(VirtualKey::space, option | shift)},
          {XK_Alt_L, up, false, flagsChanged(VirtualKey::option, shift)},
          {XK_space, up, false, keyUp(VirtualKey::space, shift)}}},
        {"F5 to F8",
         {{XK_F5, down, false, keyDown(VirtualKey::f5)},
          {XK_F6, down, false, keyDown(VirtualKey::f6)},
          {XK_F7, down, false, keyDown(VirtualKey::f7)},
          {XK_F8, down, false, keyDown(VirtualKey::f8)}}},
        {"a held key pressed again is a repeat, however the platform marks it",
         {{XK_F5, down, false, keyDown(VirtualKey::f5)},
          {XK_F5, down, false, keyDown(VirtualKey::f5, 0, true)},
          {XK_F5, up, true, std::nullopt},
          {XK_F5, down, true, keyDown(VirtualKey::f5, 0, true)},
          {XK_F5, up, false, keyUp(VirtualKey::f5)},
          {XK_F5, down, false, keyDown(VirtualKey::f5)}}},
        {"a repeating modifier changes nothing",
         {{XK_Super_R, down, false, flagsChanged(VirtualKey::rightCommand, command)},
          {XK_Super_R, down, true, std::nullopt},
          {XK_Super_R, down, false, std::nullopt}}},
        {"keys no hotkey uses are dropped",
         {{XK_a, down, false, std::nullopt},
          {XK_F9, down, false, std::nullopt},
          {XK_Caps_Lock, down, false, std::nullopt},
          {0, down, false, std::nullopt}}},
    };
    for (const SequenceCase& c : cases) {
        // A new translator for each case, because it keeps which modifiers are held; a shared one
        // would carry flags from one sequence into the next.
        KeySymTranslator translator;
        int index = 0;
        for (const Step& step : c.steps) {
            // The index goes into the failure message, since the steps of one case otherwise look
            // alike.
            EXPECT_EQ(translator.translate(step.keysym, step.pressed, step.autoRepeat),
                      step.expected)
                << c.name << ", step " << index;
            ++index;
        }
    }
}

}  // namespace
}  // namespace kiroa
