/*
 * Checks writeFileAtomically and makePrivateDirectory against the real file system under a
 * temporary home. New files must be owner-only whatever the umask, and a failed write must leave
 * the old file with no temporary files beside it. A rewrite must replace the whole content.
 * Created directories must be owner-only, while existing ones keep their mode.
 */
#include "support/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kiroa {
namespace {

// Returns the permission bits, or 0 when stat fails, so a missing file shows up as a mismatch in
// the mode check.
mode_t modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

TEST(AtomicFile, NewFileIsOwnerOnlyWhateverTheUmask) {
    test::TempHome home;
    // With umask 0 a plain create would give 0666, so seeing 0600 afterwards shows the function
    // sets the mode itself. The umask is restored before any ASSERT can return early.
    const mode_t previous = ::umask(0);
    const bool written = writeFileAtomically(home.path(QStringLiteral("secret.json")), "{}");
    ::umask(previous);
    ASSERT_TRUE(written);
    EXPECT_EQ(modeOf(home.path(QStringLiteral("secret.json"))), 0600u);
    EXPECT_EQ(home.read(QStringLiteral("secret.json")), "{}");
}

TEST(AtomicFile, FailedWriteLeavesThePreviousFileAndNoLeftovers) {
    test::TempHome home;
    const QString dir = home.path(QStringLiteral("state"));
    QDir().mkpath(dir);
    ASSERT_TRUE(writeFileAtomically(dir + QStringLiteral("/f.json"), "old"));
    {
        // FileSizeLimit(16) is in force only inside this block, and the 4096-byte write must fail
        // under it.
        test::FileSizeLimit diskFull(16);
        EXPECT_FALSE(writeFileAtomically(dir + QStringLiteral("/f.json"), QByteArray(4096, 'n')));
    }
    EXPECT_EQ(home.read(QStringLiteral("state/f.json")), "old");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would make this
    // fail.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("f.json")});
}

TEST(AtomicFile, ReplacesExistingContentWhole) {
    test::TempHome home;
    const QString path = home.path(QStringLiteral("f.txt"));
    ASSERT_TRUE(writeFileAtomically(path, QByteArray(10000, 'x')));
    // The shorter content must not leave a tail of the earlier 10000 bytes.
    ASSERT_TRUE(writeFileAtomically(path, "short"));
    EXPECT_EQ(home.read(QStringLiteral("f.txt")), "short");
}

TEST(AtomicFile, PrivateDirectoryCreatesMissingParentsOwnerOnly) {
    test::TempHome home;
    ASSERT_TRUE(makePrivateDirectory(home.path(QStringLiteral(".config/kiroa"))));
    EXPECT_EQ(modeOf(home.path(QStringLiteral(".config"))), 0700u);
    EXPECT_EQ(modeOf(home.path(QStringLiteral(".config/kiroa"))), 0700u);
    // An existing folder keeps its mode.
    QFile::setPermissions(home.path(QStringLiteral(".config")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadGroup | QFileDevice::ExeGroup);
    // A second call on an existing path succeeds and leaves the parent at the 0750 just set.
    EXPECT_TRUE(makePrivateDirectory(home.path(QStringLiteral(".config/kiroa"))));
    EXPECT_EQ(modeOf(home.path(QStringLiteral(".config"))), 0750u);
}

}  // namespace
}  // namespace kiroa
