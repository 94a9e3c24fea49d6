/*
 * Derives every configuration path from the one stored home folder, so changing `home` moves them
 * all together.
 */
#include "support/AppPaths.h"

#include <QDir>

namespace kiroa {

AppPaths AppPaths::forCurrentUser() {
    return AppPaths{QDir::homePath()};
}

QString AppPaths::configDir() const {
    return home + QStringLiteral("/.config/kiroa");
}

QString AppPaths::configFile() const {
    return inConfigDir(QStringLiteral("config.json"));
}

QString AppPaths::inConfigDir(const QString& name) const {
    return configDir() + u'/' + name;
}

QString AppPaths::expandTilde(const QString& path) const {
    // Any leading tilde is replaced by `home`, so "~/a" becomes home + "/a" and "~a" becomes home
    // + "a".
    if (path.startsWith(u'~'))
        return home + path.mid(1);
    return path;
}

}  // namespace kiroa
