#pragma once

#include "support/AppPaths.h"

#include <memory>

class QSettings;

namespace kiroa {

// The application's small per-user preferences (such as the agent's workspace folder), kept in
// ~/.config/kiroa/defaults.ini beside the configuration file. Changes are written when the
// object goes away. Anything there that is not a regular file of a sane size is kept beside
// under a new name (defaults.ini.unreadable-<time>) and the settings start empty.
std::unique_ptr<QSettings> openUserDefaults(const AppPaths& paths);

}  // namespace kiroa
