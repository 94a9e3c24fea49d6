#pragma once

#include "support/AtomicFile.h"
#include "support/JsonFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <utility>

namespace kiroa {

class Clock;

// No file the system writes comes near this; anything larger is not one of ours.
inline constexpr qint64 maxStateFileBytes = 16 * 1024 * 1024;

struct StateFileContent {
    enum class Status {
        read,
        missing,
        // There, but not a regular file of a sane size, or reading it failed.
        unusable,
    };
    Status status = Status::missing;
    QByteArray bytes{};
};

// Reads a file of the user's state whole, but only when it is a regular file (after following
// links) of at most `maxBytes`: a FIFO, a device, a folder or a huge file is never read from, so
// nothing here can block or fill the memory. Whatever is unusable is reported on standard error,
// once per path in the life of the process.
StateFileContent readStateFile(const QString& path, qint64 maxBytes = maxStateFileBytes);

// Keeps whatever is at `path` under the name "<path>.unreadable-<yyyyMMdd-HHmmss>" (a counter is
// added when that is taken), so a fresh file can be written in its place without losing it. A
// regular file is linked there and stays in place until it is replaced; a link or anything else
// is moved. Returns the new name, or nullopt when nothing could be kept.
std::optional<QString> keepUnreadableFile(const QString& path, const QDateTime& now);

// One state file: read safely, written atomically, and never overwritten while it holds
// something that could not be read.
class StateFile final {
public:
    StateFile(QString path, const Clock& clock);

    const QString& path() const { return filePath; }

    // The bytes of the file; nullopt when it is missing or unusable. An unusable file is kept
    // beside before the next write.
    std::optional<QByteArray> read();
    // Says that what read() gave could not be used whole: the file is kept before the next write.
    void markUnreadable() { keepBeforeWrite = true; }
    // The record `decode` reads field by field from the file; the file is marked unreadable when
    // something had to be left out. nullopt when the file is missing or unusable.
    template <typename Decode>
    auto readRecord(Decode decode) -> std::optional<decltype(decode(QByteArray()).value)> {
        const std::optional<QByteArray> bytes = read();
        if (!bytes)
            return std::nullopt;
        auto decoded = decode(*bytes);
        if (!decoded.complete)
            markUnreadable();
        return std::move(decoded.value);
    }

    // Writes `bytes` atomically, after keeping an unreadable file beside. False when either step
    // failed; the file is then untouched.
    [[nodiscard]] bool write(const QByteArray& bytes,
                             QFileDevice::Permissions permissions = ownerOnly);

private:
    QString filePath;
    const Clock& clock;
    bool keepBeforeWrite = false;
};

}  // namespace kiroa
