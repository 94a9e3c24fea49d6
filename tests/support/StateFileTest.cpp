/*
 * Tests how state files are read and replaced: readStateFile reports a path as read, missing or
 * unusable, StateFile moves an unreadable file aside before writing a fresh one, and
 * openUserDefaults is expected to do the same with a FIFO in place of its settings file. Files
 * live in a TempHome, and moved-aside copies take a timestamp from a FakeClock. Reads that could
 * block on a FIFO run inside finishesWithin, whose result is asserted. CapturedWarnings installs a
 * message handler so a test can count what was logged.
 */
#include "support/FakeClock.h"
#include "support/HostileFiles.h"
#include "support/StateFile.h"
#include "support/TempHome.h"
#include "support/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using Status = StateFileContent::Status;

// Collects the warnings Qt would print while it is alive.
class CapturedWarnings final {
public:
    CapturedWarnings() {
        // The list is a static that outlives each instance, so each capture starts by emptying it.
        lines().clear();
        // A QtMessageHandler is a plain function pointer, so the lambda cannot capture and writes
        // into the static list; every message type lands there, not only warnings.
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; });
    }
    // Puts back whichever handler was installed before.
    ~CapturedWarnings() { qInstallMessageHandler(previous); }
    static QStringList& lines() {
        static QStringList captured;
        return captured;
    }

private:
    QtMessageHandler previous = nullptr;
};

class StateFileTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return home.path(name); }

    test::TempHome home;
    test::FakeClock clock;
};

TEST_F(StateFileTest, ReadsOnlyRegularFilesOfASaneSize) {
    home.write(QStringLiteral("plain.json"), "{}");
    // Eleven bytes is one over the limit of 10 passed below, so size alone makes it unusable.
    home.write(QStringLiteral("big.json"), QByteArray(11, 'x'));
    QDir().mkpath(path(QStringLiteral("folder.json")));
    QFile::link(QStringLiteral("/dev/zero"), path(QStringLiteral("zero.json")));
    QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling.json")));
    QFile::link(path(QStringLiteral("plain.json")), path(QStringLiteral("linked.json")));
    test::makeFifo(path(QStringLiteral("fifo.json")));

    struct Case {
        QString name;
        Status status;
    };
    // Links are followed: a link to a regular file reads like the file, a dangling link is
    // unusable rather than missing, and a link to /dev/zero is unusable though its target exists.
    // A path that goes through a regular file counts as missing.
    const Case cases[] = {
        {QStringLiteral("plain.json"), Status::read},
        {QStringLiteral("linked.json"), Status::read},
        {QStringLiteral("missing.json"), Status::missing},
        {QStringLiteral("plain.json/inner"), Status::missing},
        {QStringLiteral("big.json"), Status::unusable},
        {QStringLiteral("folder.json"), Status::unusable},
        {QStringLiteral("zero.json"), Status::unusable},
        {QStringLiteral("dangling.json"), Status::unusable},
        {QStringLiteral("fifo.json"), Status::unusable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        StateFileContent content;
        ASSERT_TRUE(test::finishesWithin([&] { content = readStateFile(path(c.name), 10); },
                                         path(QStringLiteral("fifo.json"))));
        EXPECT_EQ(content.status, c.status);
        // Any status but read leaves bytes empty.
        EXPECT_EQ(content.bytes, c.status == Status::read ? QByteArray("{}") : QByteArray());
    }
}

TEST_F(StateFileTest, EachUnusableFileIsReportedOnceWithItsPath) {
    test::makeFifo(path(QStringLiteral("once.json")));
    CapturedWarnings warnings;
    // Three reads of one FIFO and one of a missing file must yield one line that mentions the home
    // folder: repeats are reported once and a missing file not at all.
    for (int i = 0; i < 3; ++i)
        readStateFile(path(QStringLiteral("once.json")));
    readStateFile(path(QStringLiteral("missing.json")));
    // Filtering on the home path leaves out messages unrelated to these files.
    const QStringList reports = CapturedWarnings::lines().filter(home.path());
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports.first().endsWith(path(QStringLiteral("once.json"))));
}

TEST_F(StateFileTest, AnUnreadableRegularFileIsKeptBesideUntilItIsReplaced) {
    home.write(QStringLiteral("sleep.json"), "{cut");
    StateFile file(path(QStringLiteral("sleep.json")), clock);
    ASSERT_EQ(file.read(), QByteArray("{cut"));
    // After this, the next write first keeps the current file beside it under a name carrying the
    // fake clock's timestamp.
    file.markUnreadable();
    ASSERT_TRUE(file.write("{}"));

    EXPECT_EQ(home.read(QStringLiteral("sleep.json")), "{}");
    EXPECT_EQ(home.read(QStringLiteral("sleep.json.unreadable-20260115-120000")), "{cut");
    // Kept once: the next write just replaces the fresh file.
    ASSERT_TRUE(file.write("{\"a\":1}"));
    // Exactly two files, so the second write made no further copy.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files),
              (QStringList{QStringLiteral("sleep.json"),
                           QStringLiteral("sleep.json.unreadable-20260115-120000")}));
}

TEST_F(StateFileTest, ALinkToSomethingUnreadableIsMovedNotWrittenThrough) {
    home.write(QStringLiteral("elsewhere/notes.json"), "not json");
    QFile::link(path(QStringLiteral("elsewhere/notes.json")), path(QStringLiteral("persona.json")));
    test::makeFifo(path(QStringLiteral("sleep.json")));
    // A name already taken by an earlier copy gets a counter.
    home.write(QStringLiteral("sleep.json.unreadable-20260115-120000"), "earlier");

    // persona.json is a link; the write must replace the link itself, leave its target untouched,
    // and keep the link as the moved-aside copy.
    StateFile persona(path(QStringLiteral("persona.json")), clock);
    ASSERT_TRUE(persona.read());
    persona.markUnreadable();
    StateFile sleep(path(QStringLiteral("sleep.json")), clock);
    // The failed read alone, with no markUnreadable call, is enough for the next write to move the
    // FIFO aside.
    ASSERT_TRUE(test::finishesWithin([&] { EXPECT_FALSE(sleep.read()); },
                                     path(QStringLiteral("sleep.json"))));
    ASSERT_TRUE(persona.write("{}"));
    ASSERT_TRUE(sleep.write("{}"));

    EXPECT_EQ(home.read(QStringLiteral("elsewhere/notes.json")), "not json");
    EXPECT_EQ(
        QFileInfo(path(QStringLiteral("persona.json.unreadable-20260115-120000"))).symLinkTarget(),
        path(QStringLiteral("elsewhere/notes.json")));
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("persona.json"))).isSymLink());
    EXPECT_EQ(home.read(QStringLiteral("persona.json")), "{}");
    EXPECT_EQ(home.read(QStringLiteral("sleep.json.unreadable-20260115-120000")), "earlier");
    // The plain copy name was taken, so the FIFO got the -2 suffix; lstat inspects it without
    // opening it.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(path(QStringLiteral("sleep.json.unreadable-20260115-"
                                                            "120000-2")))
                          .constData(),
                      &info),
              0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(home.read(QStringLiteral("sleep.json")), "{}");
}

TEST_F(StateFileTest, NothingIsWrittenWhenTheUnreadableFileCannotBeKept) {
    // A folder where nothing can be created, even by root: a read-only mount.
    test::SmallFilesystem folder(path(QStringLiteral("ro")), 1 << 20);
    // Mounting needs privileges, so the test is skipped where it is refused.
    if (!folder.mounted())
        GTEST_SKIP() << "mounting a tmpfs is refused here";
    home.write(QStringLiteral("ro/sleep.json"), "{cut");
    // Remounted read-only after the file is written, so the file exists but no copy can be created
    // beside it.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(path(QStringLiteral("ro"))).constData(), nullptr,
                      MS_REMOUNT | MS_RDONLY, nullptr),
              0);

    StateFile file(path(QStringLiteral("ro/sleep.json")), clock);
    ASSERT_TRUE(file.read());
    file.markUnreadable();
    // The write fails rather than overwrite a file it could not keep, and the content stays as it
    // was.
    EXPECT_FALSE(file.write("{}"));
    EXPECT_EQ(home.read(QStringLiteral("ro/sleep.json")), "{cut");
}

TEST(UserDefaults, AFifoInPlaceOfTheFileIsMovedAsideInsteadOfBlockingTheStart) {
    test::TempHome home;
    const QString path = home.path(QStringLiteral(".config/kiroa/defaults.ini"));
    // Opening a FIFO for reading blocks until a writer appears, so a plain read of the settings
    // would stall.
    test::makeFifo(path);
    ASSERT_TRUE(test::finishesWithin(
        [&] {
            const std::unique_ptr<QSettings> settings = openUserDefaults(home.paths());
            EXPECT_FALSE(settings->contains(QStringLiteral("KiroaWorkspacePath")));
            settings->setValue(QStringLiteral("KiroaWorkspacePath"), QStringLiteral("/w"));
        },
        path));
    // Reopening reads the value back from the regular file that replaced the FIFO.
    EXPECT_EQ(openUserDefaults(home.paths())->value(QStringLiteral("KiroaWorkspacePath")),
              QStringLiteral("/w"));
    EXPECT_TRUE(QFileInfo(path).isFile());
    const QStringList kept =
        QDir(home.path(QStringLiteral(".config/kiroa")))
            .entryList({QStringLiteral("defaults.ini.unreadable-*")}, QDir::System);
    EXPECT_EQ(kept.size(), 1);
}

}  // namespace
}  // namespace kiroa
