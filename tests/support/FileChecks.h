#pragma once

#include "support/FileSizeLimit.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kiroa::test {

// The permission bits of a file or folder (0 when it does not exist).
inline mode_t fileMode(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Runs `write` while the disk is full and checks that the file `relative` below `home` still
// holds exactly what it held before, with nothing left beside it.
template <typename Write>
void expectFileSurvivesFullDisk(const TempHome& home, const QString& relative, Write write) {
    const QByteArray before = home.read(relative);
    const QDir folder = QFileInfo(home.path(relative)).dir();
    const QStringList entries = folder.entryList(QDir::AllEntries | QDir::Hidden);
    ASSERT_FALSE(before.isEmpty()) << "nothing saved yet at " << relative.toStdString();
    {
        FileSizeLimit diskFull(16);
        write();
    }
    EXPECT_EQ(home.read(relative), before);
    EXPECT_EQ(folder.entryList(QDir::AllEntries | QDir::Hidden), entries);
}

}  // namespace kiroa::test
