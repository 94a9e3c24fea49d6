#include "support/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace kiroa {

bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         QFileDevice::Permissions permissions) {
    QSaveFile file(path);
    // The temporary file is created owner-only; this keeps it so, whatever the umask says.
    // Unbuffered, so a failing write (disk full) is seen here rather than lost in a flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    if (!file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool makePrivateDirectory(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).path();
    if (parent != absolute && !makePrivateDirectory(parent))
        return false;
    QDir().mkdir(absolute,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(absolute).isDir();
}

}  // namespace kiroa
