#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

namespace kiroa {

inline constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Replaces the file at `path` with `bytes` in one step: the data goes to a temporary file beside
// it that is renamed over the target only once everything was written, so a crash or a full disk
// leaves the previous file intact. The file carries `permissions` from its first byte on.
// Returns false when anything failed; the previous file is then unchanged.
[[nodiscard]] bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                                       QFileDevice::Permissions permissions = ownerOnly);

// Creates `path` and its missing parents; folders created here get owner-only access (0700).
// Existing folders keep their permissions. Returns whether the folder exists afterwards.
bool makePrivateDirectory(const QString& path);

}  // namespace kiroa
