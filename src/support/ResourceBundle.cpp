/*
 * Finds the data folder by trying a few paths relative to the executable's folder in order and
 * returning the first that is an existing directory.
 */
#include "support/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kiroa {

QString resourceBundleRoot() {
    const QString executableDir = QCoreApplication::applicationDirPath();
    // Installed: <prefix>/bin/kiroa. Build tree: build/src/app/kiroa, build/tests/<area>/<tests>.
    for (const char* relative : {"../share/kiroa", "../../share/kiroa", "../../../share/kiroa"}) {
        // cleanPath folds the ".." steps away, so the answer carries none.
        const QString candidate =
            QDir::cleanPath(executableDir + u'/' + QString::fromLatin1(relative));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

}  // namespace kiroa
