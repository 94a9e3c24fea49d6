#include "support/UserDefaults.h"

#include "support/AtomicFile.h"

#include <QSettings>

namespace kiroa {

std::unique_ptr<QSettings> openUserDefaults(const AppPaths& paths) {
    makePrivateDirectory(paths.configDir());
    return std::make_unique<QSettings>(paths.inConfigDir(QStringLiteral("defaults.ini")),
                                       QSettings::IniFormat);
}

}  // namespace kiroa
