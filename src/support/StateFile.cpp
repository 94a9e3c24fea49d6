/*
 * Reads a small state file defensively and makes sure an unreadable one is kept aside before it is
 * overwritten. readStateFile opens without blocking, accepts only a regular file within a size
 * limit, and sorts the outcome into absent, read or unusable, warning once per path about the
 * last. keepUnreadableFile saves the bad entry under a timestamped name. StateFile joins the two:
 * a read that meets an unusable file makes the next write keep that file first and only then
 * replace it atomically.
 */
#include "support/StateFile.h"

#include "support/Clock.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroa {
namespace {

class Descriptor final {
public:
    // Owns the descriptor so every early return below closes it; the negative result of a failed
    // open is not closed.
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Q_DISABLE_COPY_MOVE(Descriptor)
    int get() const { return fd; }

private:
    int fd;
};

void reportOnce(const QString& path, const QString& reason) {
    // Shared by all callers, hence the lock; each path is warned about once per process however
    // often it is read.
    static QMutex lock;
    static QSet<QString> reported;
    {
        QMutexLocker locker(&lock);
        if (reported.contains(path))
            return;
        reported.insert(path);
    }
    qWarning().noquote()
        << QStringLiteral("kiroa: ファイルを読み飛ばしました（%1）: %2").arg(reason, path);
}

bool entryExists(const QByteArray& name) {
    struct stat info {};
    // lstat does not follow links, so a dangling link still counts as an entry.
    return ::lstat(name.constData(), &info) == 0;
}

StateFileContent unusable(const QString& path, const QString& reason) {
    reportOnce(path, reason);
    return {StateFileContent::Status::unusable, {}};
}

}  // namespace

StateFileContent readStateFile(const QString& path, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        const int error = errno;
        // No entry at all means the file is simply absent and gives the default content; an entry
        // that still gives ENOENT is a link to nothing.
        if ((error == ENOENT || error == ENOTDIR) && !entryExists(name))
            return {};
        if (error == ENOENT)
            return unusable(path, QStringLiteral("リンク先がありません"));
        return unusable(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat info {};
    // The type is checked on the opened descriptor, so the check and the read concern the same
    // file.
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return unusable(path, QStringLiteral("通常のファイルではありません"));
    if (info.st_size > maxBytes)
        return unusable(path, QStringLiteral("大きすぎます"));

    // The size may change while reading; at most one byte past the limit is ever asked for.
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size) + 1);
    char buffer[65536];
    for (;;) {
        // At most maxBytes + 1 bytes are ever asked for in total, enough to see that the file grew
        // past the limit: with a limit of 100 and 90 bytes read, the next read asks for 11.
        const qint64 wanted = std::min<qint64>(qint64(sizeof buffer), maxBytes + 1 - bytes.size());
        const ssize_t got = ::read(file.get(), buffer, size_t(wanted));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return unusable(path, QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0)
            break;
        bytes.append(buffer, got);
        if (bytes.size() > maxBytes)
            return unusable(path, QStringLiteral("大きすぎます"));
    }
    return {StateFileContent::Status::read, bytes};
}

std::optional<QString> keepUnreadableFile(const QString& path, const QDateTime& now) {
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return std::nullopt;
    // The kept name is the path, ".unreadable-" and the UTC time to the second, with "-2" to
    // "-100" appended while earlier names are taken.
    const QString base =
        path + QStringLiteral(".unreadable-") + now.toUTC().toString(u"yyyyMMdd-HHmmss");
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString kept = attempt == 1 ? base : base + u'-' + QString::number(attempt);
        const QByteArray keptName = QFile::encodeName(kept);
        // A regular file stays where it is until the fresh one replaces it atomically, so a
        // crash in between loses nothing. A link is moved: writing through it would change
        // what it points to. Where the file system has no hard links, the file is moved too.
        if (S_ISREG(info.st_mode) && ::link(name.constData(), keptName.constData()) == 0)
            return kept;
        // A taken name makes link fail with EEXIST, so the next suffix is tried; other link
        // failures fall through to moving the file.
        if (S_ISREG(info.st_mode) && errno == EEXIST)
            continue;
        // RENAME_NOREPLACE makes the move fail instead of overwriting an earlier kept file.
        if (::renameat2(AT_FDCWD, name.constData(), AT_FDCWD, keptName.constData(),
                        RENAME_NOREPLACE) == 0)
            return kept;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

StateFile::StateFile(QString path, const Clock& clock) : filePath(std::move(path)), clock(clock) {}

std::optional<QByteArray> StateFile::read() {
    StateFileContent content = readStateFile(filePath);
    // Only an unusable file marks the next write; an absent one has nothing to keep.
    if (content.status == StateFileContent::Status::unusable)
        keepBeforeWrite = true;
    if (content.status != StateFileContent::Status::read)
        return std::nullopt;
    return std::move(content.bytes);
}

bool StateFile::write(const QByteArray& bytes, QFileDevice::Permissions permissions) {
    if (keepBeforeWrite) {
        // If keeping failed while the file is still there, nothing is written, so its content
        // survives and the flag stays set for the next attempt.
        if (!keepUnreadableFile(filePath, clock.now()) && entryExists(QFile::encodeName(filePath)))
            return false;
        keepBeforeWrite = false;
    }
    return writeFileAtomically(filePath, bytes, permissions);
}

}  // namespace kiroa
