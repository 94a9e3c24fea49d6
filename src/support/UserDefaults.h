#pragma once

#include "support/AppPaths.h"

#include <memory>

class QSettings;

namespace kiroa {

// The application's small per-user preferences (such as the agent's workspace folder), kept in
// ~/.config/kiroa/defaults.ini beside the configuration file. Changes are written when the
// object goes away.
std::unique_ptr<QSettings> openUserDefaults(const AppPaths& paths);

}  // namespace kiroa
