/*
 * Checks LoginStart against an autostart desktop entry in a temporary home. Enabling writes an
 * entry that desktop-file-validate accepts, and disabling removes it. The enabled state is read
 * from the file as it is now. The program path is quoted and escaped so it can neither break Exec
 * nor add keys. A blocked autostart folder makes enabling fail.
 */
#include "platform/LoginStart.h"

#include "support/ChildProcess.h"
#include "support/TempHome.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

const QString entryFile = QStringLiteral(".config/autostart/kiroa.desktop");

// Runs the freedesktop validator as a child process. An exit status of zero counts as valid, so
// these checks need that tool installed.
bool validDesktopEntry(const QString& path) {
    return test::runProgram(QStringLiteral("desktop-file-validate"), {path}) == 0;
}

TEST(LoginStart, TickingWritesAValidAutostartEntryAndUntickingRemovesIt) {
    const test::TempHome home;
    const LoginStart login(home.paths(), QStringLiteral("/usr/bin/kiroa"));
    EXPECT_EQ(login.entryPath(), home.path(entryFile));
    EXPECT_FALSE(login.enabled());

    ASSERT_TRUE(login.setEnabled(true));
    EXPECT_TRUE(login.enabled());
    const QString written = QString::fromUtf8(home.read(entryFile));
    EXPECT_TRUE(written.contains(u"\nExec=/usr/bin/kiroa\n")) << written.toStdString();
    EXPECT_TRUE(written.contains(u"\nType=Application\n"));
    EXPECT_TRUE(validDesktopEntry(login.entryPath()));

    ASSERT_TRUE(login.setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(login.entryPath()));
    EXPECT_FALSE(login.enabled());
    EXPECT_TRUE(login.setEnabled(false)) << "nothing to remove is no failure";
}

TEST(LoginStart, TheShownStateIsWhatTheFileSaysNow) {
    struct Case {
        const char* name;
        const char* text;  // nullptr: no file
        bool enabled;
    };
    // Hidden=true and X-GNOME-Autostart-enabled=false turn the entry off, but only within the
    // [Desktop Entry] group; a Hidden key under an action group leaves it on.
    const Case cases[] = {
        {"removed by hand", nullptr, false},
        {"written by someone else", "[Desktop Entry]\nType=Application\nExec=kiroa\n", true},
        {"hidden by the desktop", "[Desktop Entry]\nExec=kiroa\nHidden=true\n", false},
        {"switched off in GNOME", "[Desktop Entry]\nExec=kiroa\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"Hidden in another group only",
         "[Desktop Entry]\nExec=kiroa\n[Desktop Action quit]\nHidden=true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::TempHome home;
        if (c.text)
            home.write(entryFile, c.text);
        EXPECT_EQ(LoginStart(home.paths(), QStringLiteral("kiroa")).enabled(), c.enabled);
    }
}

TEST(LoginStart, AProgramPathWithSpecialCharactersIsQuotedForExec) {
    const test::TempHome home;
    const LoginStart login(home.paths(), QStringLiteral("/opt/my apps/$kiroa\"100%\"/kiroa"));
    ASSERT_TRUE(login.setEnabled(true));
    const QString written = QString::fromUtf8(home.read(entryFile));
    // The raw string is the file's text. The Exec value is double-quoted and percent is doubled.
    // Dollar and quote each get a backslash, which is itself written doubled.
    EXPECT_TRUE(written.contains(uR"(Exec="/opt/my apps/\\$kiroa\\"100%%\\"/kiroa")"))
        << written.toStdString();
    EXPECT_TRUE(validDesktopEntry(login.entryPath()));
}

TEST(LoginStart, LineBreaksInTheProgramPathCannotAddKeysToTheEntry) {
    const test::TempHome home;
    const LoginStart login(home.paths(), QStringLiteral("/tmp/a\nHidden=true\r\n/kiroa"));
    ASSERT_TRUE(login.setEnabled(true));
    EXPECT_TRUE(login.enabled());
    const QString written = QString::fromUtf8(home.read(entryFile));
    // The line breaks appear as the two-character escapes \n and \r inside the quoted value. The
    // file keeps one Exec line, and Hidden=true never becomes a key, as enabled() staying true
    // shows.
    EXPECT_TRUE(written.contains(uR"(Exec="/tmp/a\nHidden=true\r\n/kiroa")"))
        << written.toStdString();
    EXPECT_TRUE(validDesktopEntry(login.entryPath()));
}

TEST(LoginStart, AnAutostartFolderThatCannotBeMadeIsReportedAsAFailure) {
    const test::TempHome home;
    // A plain file where the folder should be means the folder cannot be created.
    home.write(QStringLiteral(".config/autostart"), "not a folder");
    const LoginStart login(home.paths(), QStringLiteral("kiroa"));
    EXPECT_FALSE(login.setEnabled(true));
    EXPECT_FALSE(login.enabled());
}

}  // namespace
}  // namespace kiroa
