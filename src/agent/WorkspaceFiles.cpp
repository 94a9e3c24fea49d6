#include "agent/WorkspaceFiles.h"

#include <QDir>
#include <QDirIterator>

namespace kiroa {

QStringList listWorkspaceFiles(const QString& folder, int limit) {
    QStringList files;
    if (folder.isEmpty())
        return files;
    const QString prefix = QDir(folder).absolutePath() + u'/';
    // Without QDir::Hidden the walk skips hidden files and does not descend into hidden
    // folders; without QDir::System it skips pipes, sockets and devices.
    QDirIterator walk(folder, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (files.size() < limit && walk.hasNext()) {
        const QString path = walk.next();
        files.append(path.startsWith(prefix) ? path.mid(prefix.size()) : walk.fileName());
    }
    files.sort();
    return files;
}

}  // namespace kiroa
