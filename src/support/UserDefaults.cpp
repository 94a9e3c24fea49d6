#include "support/UserDefaults.h"

#include "support/AtomicFile.h"
#include "support/Clock.h"
#include "support/StateFile.h"

#include <QSettings>

namespace kiroa {

std::unique_ptr<QSettings> openUserDefaults(const AppPaths& paths) {
    makePrivateDirectory(paths.configDir());
    const QString path = paths.inConfigDir(QStringLiteral("defaults.ini"));
    // QSettings reads whatever it finds there, a FIFO or a device included: such a thing is
    // moved aside first, so the settings start afresh beside it.
    if (readStateFile(path).status == StateFileContent::Status::unusable)
        (void)keepUnreadableFile(path, Clock::system().now());
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace kiroa
