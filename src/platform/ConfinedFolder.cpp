/*
 * Implements the confined folder on POSIX descriptors. A walker resolves a component list from a
 * lazily opened root descriptor, one step at a time, with fstatat and openat that never follow
 * links. Each link is read and its target is put back into the pending components, and the walk
 * yields a Place: the chain of held folders, the final name and its stat. Each public operation
 * starts with a walk (or find, when the target must exist) and then acts relative to the last held
 * folder, so no path string is reopened later. The root descriptor is shared by every call, and
 * each walk works on its own duplicate of it.
 */
#include "platform/ConfinedFolder.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kiroa {
namespace {

// The kernel's own limit on links in one path.
constexpr int maxLinks = 40;
// A walk that has to look again this often is being raced on purpose.
constexpr int maxSteps = 4096;

// Owns one descriptor and closes it when destroyed. A move hands the number over and leaves -1
// behind.
class Descriptor final {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // Swapping rather than closing hands the previously held descriptor to `other`, which
        // closes it when it is destroyed.
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    int release() { return std::exchange(fd, -1); }
    // The duplicate shares the file offset of the original, which is why list() rewinds. If fcntl
    // fails, it returns -1 and the result is simply not open.
    Descriptor duplicate() const { return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, 0)); }

private:
    int fd = -1;
};

// Empty parts are dropped, so "/a//b/" gives "a", "b". A leading slash leaves no trace, so
// absolute link targets must be handled before splitting.
std::deque<QByteArray> splitPath(const QByteArray& path) {
    std::deque<QByteArray> parts;
    for (const QByteArray& part : path.split('/')) {
        if (!part.isEmpty())
            parts.push_back(part);
    }
    return parts;
}

// A length that fills the whole PATH_MAX buffer may be truncated and counts as failure, as does an
// entry that is no longer a link. The walker treats either case as a change and looks again.
std::optional<QByteArray> readLink(int folder, const QByteArray& name) {
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlinkat(folder, name.constData(), target.data(), target.size());
    if (length < 0 || length >= target.size())
        return std::nullopt;
    target.resize(length);
    return target;
}

// Maps Qt permission flags to mode bits one by one; for example, ReadOwner|WriteOwner gives 0600.
mode_t modeBits(QFileDevice::Permissions permissions) {
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    mode_t mode = 0;
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// Continues after partial writes and retries on EINTR. A zero-byte write counts as failure, so the
// loop cannot spin forever.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// Where a walk ended: the folders on the way (the first is the root, the last holds `name`) and
// what `name` is there. An empty name stands for the last folder itself.
struct Place {
    // Each descriptor is opened from the one before it. ".." is handled by popping the last one,
    // never by asking the filesystem for "..".
    std::vector<Descriptor> folders;
    QByteArray name;
    bool exists = false;
    struct stat info {};

    int folder() const { return folders.back().get(); }
};

enum class Missing { fail, create };

}  // namespace

// The root is kept both as a path and as encoded bytes, which absolute link targets are compared
// against. The descriptor is mutable so that const operations can open it on first use.
struct ConfinedFolder::Walker {
    QString rootPath;
    QByteArray rootBytes;
    mutable Descriptor root;

    // The held root, opened (and created when `create`) on first use.
    int rootFolder(bool create) const {
        if (!root.isOpen()) {
            if (create)
                QDir().mkpath(rootPath);
            // When opening fails, the root stays closed and the next walk tries again.
            root = Descriptor(::open(rootBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        }
        return root.get();
    }

    // Components are consumed from a deque. A missing last component yields a Place that does not
    // exist, while a missing middle one either fails or is created and retried. Each link is
    // counted and read, and its target is spliced in front, so a relative target's ".." pops held
    // folders. Climbing above the root, too many links or too many steps all yield `outside`.
    Result<Place> walk(const QStringList& path, Missing missing) const {
        const int top = rootFolder(missing == Missing::create);
        if (top < 0)
            return missing == Missing::create ? FileFailure::createFolderFailed
                                              : FileFailure::notFound;
        Place place;
        // Walking a duplicate keeps the shared root descriptor from being closed when folders are
        // popped.
        place.folders.push_back(root.duplicate());
        std::deque<QByteArray> pending;
        for (const QString& component : path)
            pending.push_back(QFile::encodeName(component));

        int links = 0;
        // Every retry of a re-pushed name counts as a step, so entries that keep changing end the
        // walk as `outside` after 4096 steps.
        for (int steps = 0; !pending.empty(); ++steps) {
            if (steps > maxSteps)
                return FileFailure::outside;
            const QByteArray name = pending.front();
            pending.pop_front();
            if (name == ".")
                continue;
            if (name == "..") {
                // Only the root is held, so ".." would leave the folder.
                if (place.folders.size() == 1)
                    return FileFailure::outside;
                place.folders.pop_back();
                continue;
            }
            const bool last = pending.empty();
            struct stat info {};
            if (::fstatat(place.folder(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT)
                    return FileFailure::readFailed;
                if (last) {
                    place.name = name;
                    return place;
                }
                if (missing == Missing::fail)
                    return FileFailure::notFound;
                // EEXIST is accepted because another process may have made the folder. Pushing the
                // name back means the next step stats it again and opens it without following
                // links.
                if (::mkdirat(place.folder(), name.constData(), 0777) != 0 && errno != EEXIST)
                    return FileFailure::createFolderFailed;
                pending.push_front(name);
                continue;
            }
            if (S_ISLNK(info.st_mode)) {
                if (++links > maxLinks)
                    return FileFailure::outside;
                std::optional<QByteArray> target = readLink(place.folder(), name);
                if (!target) {
                    // Changed since it was looked at: look again.
                    pending.push_front(name);
                    continue;
                }
                // For root "/r/n", the target "/r/n/a/b" restarts from the root as "a", "b". The
                // target "/r/n2" fails, because only the root itself or the root followed by a
                // slash counts.
                if (target->startsWith('/')) {
                    if (*target != rootBytes && !target->startsWith(rootBytes + '/'))
                        return FileFailure::outside;
                    // Shrinking to one element closes every held folder except the root.
                    place.folders.resize(1);
                    target->remove(0, rootBytes.size());
                }
                std::deque<QByteArray> parts = splitPath(*target);
                pending.insert(pending.begin(), parts.begin(), parts.end());
                continue;
            }
            // The last component is never opened here, whatever its type; callers check the stat.
            if (last) {
                place.name = name;
                place.exists = true;
                place.info = info;
                return place;
            }
            // A non-folder in the middle of the path cannot be descended into.
            if (!S_ISDIR(info.st_mode)) {
                return missing == Missing::create ? FileFailure::createFolderFailed
                                                  : FileFailure::notFound;
            }
            // If the entry was swapped for a link after the fstatat, O_NOFOLLOW makes this open
            // fail. The name is then retried, so the next look sees the link.
            Descriptor next(::openat(place.folder(), name.constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.isOpen()) {
                if (errno != ELOOP && errno != ENOTDIR && errno != ENOENT)
                    return FileFailure::readFailed;
                pending.push_front(name);
                continue;
            }
            place.folders.push_back(std::move(next));
        }
        // The path ended on a folder already held: the root, or one reached through a link.
        place.exists = ::fstat(place.folder(), &place.info) == 0;
        return place;
    }

    // Like walk(), but what the path names must exist.
    Result<Place> find(const QStringList& path) const {
        // Turns a non-existent final name into notFound and passes failures through unchanged.
        Result<Place> walked = walk(path, Missing::fail);
        if (const Place* place = std::get_if<Place>(&walked); place && !place->exists)
            return FileFailure::notFound;
        return walked;
    }

    // The folder a place names, opened.
    static Descriptor openFolder(const Place& place) {
        // An empty name means the place is the last held folder itself, so a duplicate is returned
        // instead of reopening anything.
        if (place.name.isEmpty())
            return place.folders.back().duplicate();
        return Descriptor(::openat(place.folder(), place.name.constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }

    // Stats without following links. A link is walked again from the listed folder's path, so only
    // targets inside count. A failed stat, or a link leading out or to nothing, keeps the
    // defaults: not a folder, size 0.
    Entry describe(const QStringList& folderPath, int folder, const QByteArray& name) const {
        Entry entry;
        entry.name = QFile::decodeName(name);
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return entry;
        if (S_ISLNK(info.st_mode)) {
            const Result<Place> target = walk(folderPath + QStringList{entry.name}, Missing::fail);
            const Place* place = std::get_if<Place>(&target);
            if (!place || !place->exists)
                return entry;
            info = place->info;
        }
        entry.isFolder = S_ISDIR(info.st_mode);
        entry.size = entry.isFolder ? 0 : qint64(info.st_size);
        return entry;
    }
};

// Both stored forms come from the cleaned path; nothing is opened until the first walk.
ConfinedFolder::ConfinedFolder(const QString& root)
    : walker(std::make_unique<Walker>(
          Walker{QDir::cleanPath(root), QFile::encodeName(QDir::cleanPath(root)), {}})) {}

ConfinedFolder::~ConfinedFolder() = default;

// Only `outside` is reported; a missing path or a read failure passes.
std::optional<FileFailure> ConfinedFolder::check(const QStringList& path) const {
    const Result<Place> place = walker->walk(path, Missing::fail);
    if (const FileFailure* failure = std::get_if<FileFailure>(&place);
        failure && *failure == FileFailure::outside)
        return FileFailure::outside;
    return std::nullopt;
}

ConfinedFolder::Result<QList<ConfinedFolder::Entry>> ConfinedFolder::list(
    const QStringList& path) const {
    Result<Place> found = walker->find(path);
    if (const FileFailure* failure = std::get_if<FileFailure>(&found))
        return *failure;
    const Place& place = std::get<Place>(found);
    // Anything other than a folder, a regular file included, cannot be listed.
    if (!S_ISDIR(place.info.st_mode))
        return FileFailure::notDirectory;
    const Descriptor folder = Walker::openFolder(place);
    // fdopendir takes over the descriptor it is given, so a duplicate is used and `folder` stays
    // open for describe() after closedir.
    Descriptor forStream = folder.isOpen() ? folder.duplicate() : Descriptor();
    DIR* stream = forStream.isOpen() ? ::fdopendir(forStream.get()) : nullptr;
    if (!stream)
        return FileFailure::readFailed;
    // The stream owns the descriptor from here on. A duplicate shares the position of the held
    // folder, which an earlier listing left at the end.
    forStream.release();
    ::rewinddir(stream);

    QList<QByteArray> names;
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        // Every name starting with a dot is dropped, "." and ".." included.
        if (!name.startsWith('.'))
            names.append(name);
    }
    ::closedir(stream);
    // Entries are described only after the stream is closed, each one stat'ed relative to the
    // still-open `folder`.
    QList<Entry> entries;
    for (const QByteArray& name : names)
        entries.append(walker->describe(path, folder.get(), name));
    return entries;
}

ConfinedFolder::Result<QByteArray> ConfinedFolder::read(const QStringList& path,
                                                        qint64 maxBytes) const {
    Result<Place> found = walker->find(path);
    if (const FileFailure* failure = std::get_if<FileFailure>(&found))
        return *failure;
    const Place& place = std::get<Place>(found);
    // An empty name means the path resolved to a held folder.
    if (place.name.isEmpty() || S_ISDIR(place.info.st_mode))
        return FileFailure::isDirectory;
    // Only regular files: opening a FIFO or a device could block for good.
    if (!S_ISREG(place.info.st_mode))
        return FileFailure::readFailed;
    // O_NONBLOCK keeps a FIFO swapped in after the stat from blocking the open. The fstat on the
    // opened descriptor then confirms a regular file again.
    const Descriptor file(::openat(place.folder(), place.name.constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return FileFailure::readFailed;
    if (info.st_size > maxBytes)
        return FileFailure::tooLarge;

    // One byte more than allowed is requested so that a file that grew after the fstat is caught.
    // With maxBytes 100 and a file grown to 150, 101 bytes are read and the result is tooLarge.
    QByteArray bytes(qsizetype(maxBytes) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got =
            ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FileFailure::readFailed;
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > maxBytes)
        return FileFailure::tooLarge;
    bytes.resize(filled);
    return bytes;
}

ConfinedFolder::Result<bool> ConfinedFolder::write(const QStringList& path, const QByteArray& bytes,
                                                   QFileDevice::Permissions permissions) const {
    Result<Place> walked = walker->walk(path, Missing::create);
    if (const FileFailure* failure = std::get_if<FileFailure>(&walked))
        return *failure;
    const Place& place = std::get<Place>(walked);
    // A folder cannot be replaced by a file, and an empty name names a held folder.
    if (place.name.isEmpty() || (place.exists && S_ISDIR(place.info.st_mode)))
        return FileFailure::writeFailed;
    const bool existed = place.exists;
    // An existing regular file keeps all its mode bits (masked with 07777), while anything else
    // gets the requested permissions.
    const mode_t mode =
        existed && S_ISREG(place.info.st_mode) ? place.info.st_mode & 07777 : modeBits(permissions);

    QByteArray temporary;
    Descriptor file;
    // Up to 16 random names are tried. O_EXCL with O_NOFOLLOW never reuses an existing entry,
    // links included, and any error other than EEXIST stops the attempts at once.
    for (int attempt = 0; attempt < 16 && !file.isOpen(); ++attempt) {
        temporary =
            ".kiroa-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
        file = Descriptor(::openat(place.folder(), temporary.constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isOpen() && errno != EEXIST)
            break;
    }
    if (!file.isOpen())
        return FileFailure::writeFailed;
    // The chain stops at the first failure. The mode and fsync are applied before the rename, so
    // the name only ever shows finished data. Closing through release() lets the close error be
    // checked without a second close in the destructor.
    const bool complete = writeAll(file.get(), bytes) && ::fchmod(file.get(), mode) == 0 &&
                          ::fsync(file.get()) == 0 && ::close(file.release()) == 0;
    // Renaming replaces the entry itself: a link put there meanwhile is replaced, not followed.
    if (!complete || ::renameat(place.folder(), temporary.constData(), place.folder(),
                                place.name.constData()) != 0) {
        ::unlinkat(place.folder(), temporary.constData(), 0);
        // The temporary file has been removed, whichever step failed.
        return FileFailure::writeFailed;
    }
    // True means an existing entry was replaced.
    return existed;
}

std::optional<FileFailure> ConfinedFolder::makeDir(const QStringList& path) const {
    Result<Place> walked = walker->walk(path, Missing::create);
    if (const FileFailure* failure = std::get_if<FileFailure>(&walked))
        return *failure;
    const Place& place = std::get<Place>(walked);
    // An existing folder counts as success; anything else at that name fails.
    if (place.exists)
        return S_ISDIR(place.info.st_mode) ? std::nullopt
                                           : std::optional(FileFailure::createFolderFailed);
    if (::mkdirat(place.folder(), place.name.constData(), 0777) == 0)
        return std::nullopt;
    struct stat info {};
    // EEXIST with a real folder there (links not followed) means another process created it in the
    // meantime, which counts as success.
    if (errno == EEXIST &&
        ::fstatat(place.folder(), place.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(info.st_mode))
        return std::nullopt;
    return FileFailure::createFolderFailed;
}

}  // namespace kiroa
