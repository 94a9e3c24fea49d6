/*
 * Checks that FreedesktopFileRevealer asks a file manager on a private D-Bus to show a file. It
 * also checks that the revealer falls back to opening the file's folder when the file manager
 * refuses, when none is on the bus, or when there is no bus at all. Each revealer is given an
 * opener that only appends to `opened`. The assertions therefore read either the fake bus object's
 * recorded calls or that list.
 */
#include "platform/linux/FreedesktopFileRevealer.h"

#include "support/PrivateBus.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::waitUntil;

const QString fileManagerName = QStringLiteral("org.freedesktop.FileManager1");
const QString fileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// The space and the non-ASCII name make the expected ShowItems argument show percent-encoding of
// both.
const QString file = QStringLiteral("/tmp/my notes/ノート.md");
const QUrl folder = QUrl::fromLocalFile(QStringLiteral("/tmp/my notes"));

class FileRevealerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start"; }

    // A revealer whose default applications only note what they were asked to open.
    std::unique_ptr<FreedesktopFileRevealer> revealerOn(const QDBusConnection& connection) {
        // The lambda captures this, so every revealer made by one test appends to the same
        // `opened` list.
        return std::make_unique<FreedesktopFileRevealer>(
            connection, [this](const QUrl& url) { opened.append(url); });
    }

    test::PrivateBus bus;
    QList<QUrl> opened;
};

TEST_F(FileRevealerTest, AsksTheFileManagerToShowTheFileByItsEncodedAddress) {
    // A handler that returns an empty argument list stands for a file manager that accepts
    // ShowItems.
    test::FakeBusObject fileManager{[](const QDBusMessage&) { return QList<QVariant>{}; }};
    ASSERT_TRUE(fileManager.serve(bus.connect(), fileManagerName, fileManagerPath));
    const auto revealer = revealerOn(bus.connect());

    revealer->reveal(file);
    ASSERT_TRUE(
        waitUntil([&] { return !fileManager.calls(QStringLiteral("ShowItems")).isEmpty(); }));
    const QList<QVariant> args = fileManager.calls(QStringLiteral("ShowItems")).first().arguments();
    ASSERT_EQ(args.size(), 2);
    // ShowItems takes a list of URIs and a startup id. The revealer passes an empty startup id.
    EXPECT_EQ(args[0].toStringList(),
              QStringList{QStringLiteral("file:///tmp/my%20notes/%E3%83%8E%E3%83%BC%E3%83%88.md")});
    EXPECT_EQ(args[1].toString(), QString());
    // Showing the file succeeded, so nothing may be opened: this wait must run out its 250 ms.
    EXPECT_FALSE(waitUntil([&] { return !opened.isEmpty(); }, std::chrono::milliseconds(250)));
}

TEST_F(FileRevealerTest, OpensTheFolderWhenNoFileManagerShowsTheFile) {
    // Returning std::nullopt gives ShowItems no successful answer, standing for a file manager
    // that will not show the file.
    test::FakeBusObject refusing{[](const QDBusMessage&) { return std::nullopt; }};
    ASSERT_TRUE(refusing.serve(bus.connect(), fileManagerName, fileManagerPath));
    const auto refused = revealerOn(bus.connect());
    refused->reveal(file);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.last(), folder);

    // A bus without a file manager; then no bus at all.
    test::PrivateBus empty;
    const auto missing = revealerOn(empty.connect());
    missing->reveal(file);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), folder);

    // The named connection was never opened, so there is no bus to call at all.
    const auto offline = revealerOn(QDBusConnection(QStringLiteral("no-such-connection")));
    offline->reveal(file);
    // With no bus the fallback happens during reveal() itself, so the count is checked without
    // waiting.
    EXPECT_EQ(opened.size(), 3);
    EXPECT_EQ(opened.last(), folder);
}

TEST_F(FileRevealerTest, OpensAddressesWithTheDefaultApplication) {
    const auto revealer = revealerOn(bus.connect());
    const QUrl page = QUrl::fromLocalFile(QStringLiteral("/tmp/report.html"));
    revealer->open(page);
    EXPECT_EQ(opened, QList<QUrl>{page});
}

}  // namespace
}  // namespace kiroa
