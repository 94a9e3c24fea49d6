#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace kiroa {

// Why an operation on a confined folder failed.
enum class FileFailure {
    outside,
    tooLarge,
    notFound,
    isDirectory,
    notDirectory,
    readFailed,
    writeFailed,
    createFolderFailed,
};

// A folder whose contents are reached only through descriptors held from the folder itself. A
// path is walked one component at a time, each opened relative to the folder before it without
// following links; a link is followed only by reading it and walking its target from a held
// folder, and only while that target stays inside. Whatever another process renames or swaps
// meanwhile, nothing outside the folder is ever read, listed or written.
//
// Paths are lists of components below the root ("a", "b.md"), lexically clean; an empty list is
// the root itself.
class ConfinedFolder final {
public:
    template <typename T>
    using Result = std::variant<T, FileFailure>;

    struct Entry {
        QString name;
        bool isFolder = false;
        qint64 size = 0;
    };

    // `root`: the folder's path with its links resolved. It is opened when first needed and
    // held from then on; write() and makeDir() create it when it is missing.
    explicit ConfinedFolder(const QString& root);
    ~ConfinedFolder();
    Q_DISABLE_COPY_MOVE(ConfinedFolder)

    // `outside` when a link on the way (as far as the path exists) leads out of the folder or
    // loops; nullopt otherwise.
    std::optional<FileFailure> check(const QStringList& path) const;
    // The entries of a folder, hidden ones left out; a link is described by what it leads to
    // inside (a link leading out is shown as an empty file).
    Result<QList<Entry>> list(const QStringList& path) const;
    // The bytes of a regular file of at most `maxBytes`.
    Result<QByteArray> read(const QStringList& path, qint64 maxBytes) const;
    // Replaces or creates the file in one step (a temporary file renamed over it), creating the
    // missing folders. A new file gets `permissions`, an existing one keeps its own. The value
    // says whether the file existed.
    Result<bool> write(const QStringList& path, const QByteArray& bytes,
                       QFileDevice::Permissions permissions) const;
    // Creates the folder and the missing ones above it; an existing folder is fine.
    std::optional<FileFailure> makeDir(const QStringList& path) const;

private:
    struct Walker;
    std::unique_ptr<Walker> walker;
};

}  // namespace kiroa
