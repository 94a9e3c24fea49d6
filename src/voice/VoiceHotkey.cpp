/*
 * Turns the "voice_hotkey" setting into a VoiceHotkey by looking it up in a fixed table of
 * spellings. Each row lists the accepted names for one key, English, abbreviated, Japanese or
 * symbol forms. Against those names it gives the key code, the modifier flag or the required
 * modifiers, the menu label and the desktop trigger.
 */
#include "voice/VoiceHotkey.h"

#include "platform/KeyEvent.h"

#include <QStringList>

namespace kiroa {
namespace {

struct HotkeySpelling {
    QStringList spellings;
    VoiceHotkey hotkey;
};

const QList<HotkeySpelling>& hotkeyTable() {
    // Modifier keys (right command, fn, both options, right control) carry a modifierFlag and no
    // required modifiers; option-space and the function keys carry no flag. The fn row gives no
    // trigger, so its trigger stays empty.
    static const QList<HotkeySpelling> table = {
        {{QStringLiteral("rightcommand"), QStringLiteral("rcmd"), QStringLiteral("右command"),
          QStringLiteral("右コマンド")},
         {VirtualKey::rightCommand, ModifierFlag::command, 0, QStringLiteral("右⌘"),
          QStringLiteral("Super_R")}},
        {{QStringLiteral("fn"), QStringLiteral("function"), QStringLiteral("globe"),
          QStringLiteral("🌐")},
         {VirtualKey::function, ModifierFlag::function, 0, QStringLiteral("fn/🌐")}},
        {{QStringLiteral("leftoption"), QStringLiteral("lalt"), QStringLiteral("左option"),
          QStringLiteral("左オプション")},
         {VirtualKey::option, ModifierFlag::option, 0, QStringLiteral("左⌥"),
          QStringLiteral("Alt_L")}},
        {{QStringLiteral("rightoption"), QStringLiteral("右option"),
          QStringLiteral("右オプション")},
         {VirtualKey::rightOption, ModifierFlag::option, 0, QStringLiteral("右⌥"),
          QStringLiteral("Alt_R")}},
        {{QStringLiteral("rightcontrol"), QStringLiteral("rctrl")},
         {VirtualKey::rightControl, ModifierFlag::control, 0, QStringLiteral("右⌃"),
          QStringLiteral("Control_R")}},
        {{QStringLiteral("optionspace"), QStringLiteral("option+space"), QStringLiteral("⌥space")},
         {VirtualKey::space, std::nullopt, ModifierFlag::option, QStringLiteral("⌥Space"),
          QStringLiteral("ALT+space")}},
        {{QStringLiteral("f5")},
         {VirtualKey::f5, std::nullopt, 0, QStringLiteral("F5"), QStringLiteral("F5")}},
        {{QStringLiteral("f6")},
         {VirtualKey::f6, std::nullopt, 0, QStringLiteral("F6"), QStringLiteral("F6")}},
        {{QStringLiteral("f7")},
         {VirtualKey::f7, std::nullopt, 0, QStringLiteral("F7"), QStringLiteral("F7")}},
        {{QStringLiteral("f8")},
         {VirtualKey::f8, std::nullopt, 0, QStringLiteral("F8"), QStringLiteral("F8")}},
    };
    return table;
}

}  // namespace

std::optional<VoiceHotkey> VoiceHotkey::parse(const QString& configValue) {
    // Lower-casing and dropping spaces make "Option + Space" match "option+space"; each table
    // spelling must therefore be written lower-case and without spaces.
    QString key = configValue.toLower();
    key.remove(u' ');
    for (const HotkeySpelling& row : hotkeyTable()) {
        if (row.spellings.contains(key))
            return row.hotkey;
    }
    // Anything not in the table, "off", "none" and the empty string included, gives nullopt.
    return std::nullopt;
}

}  // namespace kiroa
