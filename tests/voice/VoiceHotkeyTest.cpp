/*
 * Checks VoiceHotkey::parse against a table of spellings, where each accepted spelling must give
 * exactly the expected VoiceHotkey and every other input must give no value. The cases show what
 * parsing ignores (letter case, and U+0020 spaces anywhere, as in " f 8 ") and what it rejects: a
 * key outside the table such as F9, a bare "cmd", "off", "none", empty or blank input, other white
 * space, and combinations outside the table.
 */
#include "platform/KeyEvent.h"
#include "voice/VoiceHotkey.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// One row of the table: the raw UTF-8 input and the result parse must return, where std::nullopt
// means the input must be rejected.
struct ParseCase {
    const char* value;
    std::optional<VoiceHotkey> expected;
};

// Shared expected values, so that every alias of one key is compared against the same VoiceHotkey
// object rather than a copy retyped for each row.
const VoiceHotkey rightCommand{54, 0x100000, 0, QStringLiteral("右⌘"), QStringLiteral("Super_R")};
const VoiceHotkey function{63, 0x800000, 0, QStringLiteral("fn/🌐")};
const VoiceHotkey leftOption{58, 0x80000, 0, QStringLiteral("左⌥"), QStringLiteral("Alt_L")};
const VoiceHotkey rightOption{61, 0x80000, 0, QStringLiteral("右⌥"), QStringLiteral("Alt_R")};
const VoiceHotkey rightControl{62, 0x40000, 0, QStringLiteral("右⌃"), QStringLiteral("Control_R")};
const VoiceHotkey optionSpace{49, std::nullopt, 0x80000, QStringLiteral("⌥Space"),
                              QStringLiteral("ALT+space")};

TEST(VoiceHotkey, ParsesEverySpellingOfTheTableAndNothingElse) {
    const ParseCase cases[] = {
        {"Right Command", rightCommand},
        {"RCMD", rightCommand},
        {"右 コマンド", rightCommand},
        {"右Command", rightCommand},
        {"rightCommand", rightCommand},
        {"fn", function},
        {"Function", function},
        {"GLOBE", function},
        {"🌐", function},
        {"left option", leftOption},
        {"LAlt", leftOption},
        {"左オプション", leftOption},
        {"左 Option", leftOption},
        {"rightOption", rightOption},
        {"右オプション", rightOption},
        {"右option", rightOption},
        {"Right Control", rightControl},
        {"rctrl", rightControl},
        {"Option + Space", optionSpace},
        {"optionSpace", optionSpace},
        {"⌥ Space", optionSpace},
        {"F5", VoiceHotkey{96, std::nullopt, 0, QStringLiteral("F5"), QStringLiteral("F5")}},
        {"f6", VoiceHotkey{97, std::nullopt, 0, QStringLiteral("F6"), QStringLiteral("F6")}},
        {"F7", VoiceHotkey{98, std::nullopt, 0, QStringLiteral("F7"), QStringLiteral("F7")}},
        {" f 8 ", VoiceHotkey{100, std::nullopt, 0, QStringLiteral("F8"), QStringLiteral("F8")}},
        {"F9", std::nullopt},
        {"cmd", std::nullopt},
        {"off", std::nullopt},
        {"none", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        // Only U+0020 is removed; other white space keeps a name from matching.
        {"right\tcommand", std::nullopt},
        {"right\u3000command", std::nullopt},
        {"rightcommand+space", std::nullopt},
    };
    // Streaming c.value into the failure message names the failing spelling, since the range loop
    // gives no index to report.
    for (const ParseCase& c : cases) {
        EXPECT_EQ(VoiceHotkey::parse(QString::fromUtf8(c.value)), c.expected) << c.value;
    }
}

}  // namespace
}  // namespace kiroa
