/*
 * Writes the character id and its default persona name together, in one AppConfig::update call.
 */
#include "app/CharacterSwitch.h"

#include "config/AppConfig.h"
#include "persona/MascotCharacter.h"

namespace kiroa {

bool writeCharacterChoice(const QString& id, const AppConfig& config, const AppPaths& paths) {
    if (id == config.characterID)
        return false;
    // The name comes from whatever character find resolves the id to, not from the id itself.
    const MascotCharacter& character = MascotCharacter::find(id);
    AppConfig::update(
        {
            {QStringLiteral("character"), id},
            {QStringLiteral("persona_name"), character.defaultName},
        },
        paths);
    return true;
}

}  // namespace kiroa
