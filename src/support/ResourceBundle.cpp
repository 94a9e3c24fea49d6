#include "support/ResourceBundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kiroa {

QString resourceBundleRoot() {
    const QDir executableDir(QCoreApplication::applicationDirPath());
    const QStringList candidates = {
        executableDir.filePath(QStringLiteral("../share/kiroa")),
        executableDir.filePath(QStringLiteral("../../share/kiroa")),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(candidates.first());
}

}  // namespace kiroa
