/*
 * Keeps the settings window's editable values apart from its widgets and turns them into stored
 * configuration and persona facts. from() fills a SettingsForm from the loaded configuration and
 * persona, snapping the height and mapping the hotkey onto one of the picker's choices. The window
 * then edits the fields. save() writes configValues() through AppConfig::update, then the five
 * persona facts through the PersonaStore, and stops at the first failure. hotkeyChoices builds the
 * picker's list once.
 */
#include "panels/SettingsForm.h"

#include "config/AppConfig.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "voice/VoiceHotkey.h"

#include <algorithm>
#include <cmath>

namespace kiroa {

const QList<HotkeyChoice>& hotkeyChoices() {
    // The list is built on the first call and reused afterwards. Labels after the first two come
    // from the label VoiceHotkey::parse gives for each value.
    static const QList<HotkeyChoice> choices = [] {
        QList<HotkeyChoice> list{
            {QStringLiteral("off"), QStringLiteral("使わない")},
            {QStringLiteral("rightCommand"), QStringLiteral("右⌘（押している間だけ録音）")},
        };
        for (const char* value : {"fn", "leftOption", "rightOption", "rightControl", "optionSpace",
                                  "f5", "f6", "f7", "f8"}) {
            const QString name = QString::fromLatin1(value);
            list.append({name, VoiceHotkey::parse(name)->label});
        }
        return list;
    }();
    return choices;
}

SettingsForm SettingsForm::from(const AppConfig& config, const PersonaData& persona) {
    return SettingsForm{
        .personaName = personaNameFor(config),
        .mascotHeight = snapHeight(config.mascotHeight),
        .userName = persona.userName,
        .favoritePlace = persona.favoritePlace,
        .interests = persona.interests,
        .currentWorry = persona.currentWorry,
        .favoriteTopics = persona.favoriteTopics,
        .voiceHotkey = hotkeyChoiceFor(config.voiceHotkey),
        .voiceHints = config.voiceHints.value_or(QString()),
        .outputDir = config.outputDir,
    };
}

int SettingsForm::snapHeight(double height) {
    // NaN or infinity falls back to 200, because std::clamp would pass a NaN straight through.
    if (!std::isfinite(height))
        return 200;
    const double clamped = std::clamp(height, double(minHeight), double(maxHeight));
    // For example, 237 gives 23.7, which rounds to 24, giving 240. An input of 95 clamps to 120,
    // and 365 clamps to 360.
    return int(std::lround(clamped / heightStep)) * heightStep;
}

QString SettingsForm::hotkeyChoiceFor(const QString& setting) {
    const std::optional<VoiceHotkey> wanted = VoiceHotkey::parse(setting);
    // Choices are compared by their parsed keys rather than their text, so any spelling parse
    // accepts finds its choice. The first match in list order wins.
    for (const HotkeyChoice& choice : hotkeyChoices()) {
        if (VoiceHotkey::parse(choice.value) == wanted)
            return choice.value;
    }
    return hotkeyChoices().first().value;
}

QString SettingsForm::savedName() const {
    const QString name = personaName.trimmed();
    return name.isEmpty() ? defaultName : name;
}

QMap<QString, QVariant> SettingsForm::configValues() const {
    return {
        {QStringLiteral("persona_name"), savedName()},
        {QStringLiteral("voice_hotkey"), voiceHotkey},
        {QStringLiteral("mascot_height"), snapHeight(mascotHeight)},
        {QStringLiteral("output_dir"), outputDir},
        {QStringLiteral("voice_hints"), voiceHints.trimmed()},
    };
}

// The configuration is written first. If that fails, the method returns before the persona is
// changed.
std::optional<QString> SettingsForm::save(const AppPaths& paths, PersonaStore& persona) const {
    if (!AppConfig::update(configValues(), paths))
        return QStringLiteral("設定を保存できませんでした（%1 に書き込めません）。")
            .arg(paths.configFile());
    // The form starts from the persona's current data, so facts the form does not edit are saved
    // back unchanged.
    PersonaData facts = persona.data();
    facts.userName = userName;
    facts.favoritePlace = favoritePlace;
    facts.interests = interests;
    facts.currentWorry = currentWorry;
    facts.favoriteTopics = favoriteTopics;
    persona.setData(facts);
    if (!persona.save())
        return QStringLiteral("あなたのことを保存できませんでした（%1 に書き込めません）。")
            .arg(paths.inConfigDir(QStringLiteral("persona.json")));
    return std::nullopt;
}

}  // namespace kiroa
