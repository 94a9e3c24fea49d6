#pragma once

#include "support/AppPaths.h"

#include <QString>

namespace kiroa {

struct AppConfig;

// Records the user's choice of character in the configuration file: "character" becomes `id`
// and "persona_name" that character's default name (replacing a custom name). Choosing the
// configured character again changes nothing. Returns whether the file was updated, that is
// whether the application must restart for the choice to take effect.
bool writeCharacterChoice(const QString& id, const AppConfig& config, const AppPaths& paths);

}  // namespace kiroa
