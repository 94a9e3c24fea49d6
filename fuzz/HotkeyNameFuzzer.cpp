// The "voice_hotkey" setting, typed by the user into the configuration file or the settings.
#include "FuzzInput.h"

#include "voice/VoiceHotkey.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString name = QString::fromUtf8(fuzz::bytesOf(data, size));
    const std::optional<VoiceHotkey> hotkey = VoiceHotkey::parse(name);
    if (!hotkey)
        return 0;
    fuzz::check(!hotkey->label.isEmpty(), "a hotkey without a label");
    // A hotkey with modifierFlag set must never also require modifiers.
    fuzz::check(!(hotkey->modifierFlag && hotkey->requiredModifiers != 0),
                "a modifier hotkey that also needs modifiers");
    // Parsing must ignore a leading space and letter case, so the uppercased name with a space
    // before it gives the same hotkey.
    fuzz::check(VoiceHotkey::parse(QStringLiteral(" ") + name.toUpper()) == hotkey,
                "case or spaces change the hotkey", name);
    return 0;
}
