/*
 * Tests openArtifact and respondToNotification against a FakeFileRevealer, which records the URLs
 * that would be opened and the paths that would be revealed. The fixture creates empty files in a
 * QTemporaryDir, mixing HTML extensions in various cases with other files. Web pages are expected
 * to open, other existing files to be revealed, and missing files and empty paths to do nothing.
 * Notification data carrying a "path" or a web "update_url" is expected to be routed the same way.
 */
#include "app/ArtifactOpener.h"

#include "support/FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// A folder with a few files the mascot might have written.
class ArtifactOpenerTest : public ::testing::Test {
protected:
    // ASSERT in SetUp stops the test if the folder or a file cannot be made, rather than letting
    // cases fail later for the wrong reason.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // "Q&A.Html" has an ampersand and mixed case, so the extension check must ignore case and
        // the name must survive conversion to a file URL.
        for (const char* name : {"REPORT.HTML", "menu.htm", "notes.md", "Makefile", "Q&A.Html"}) {
            QFile file(dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    test::FakeFileRevealer revealer;
};

TEST_F(ArtifactOpenerTest, WebPagesOpenInTheBrowserOtherFilesAreRevealed) {
    struct Case {
        const char* name;
        bool opens;
        bool reveals;
    };
    const std::vector<Case> cases = {
        {"REPORT.HTML", true, false}, {"menu.htm", true, false}, {"Q&A.Html", true, false},
        {"notes.md", false, true},    {"Makefile", false, true}, {"missing.html", false, false},
        {"missing.md", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the revealer clears the lists left by the previous case.
        revealer = {};
        openArtifact(path(c.name), revealer);
        EXPECT_EQ(revealer.opened,
                  c.opens ? QList<QUrl>{QUrl::fromLocalFile(path(c.name))} : QList<QUrl>{});
        EXPECT_EQ(revealer.revealed, c.reveals ? QStringList{path(c.name)} : QStringList{});
    }

    revealer = {};
    openArtifact(QString(), revealer);
    EXPECT_TRUE(revealer.opened.isEmpty());
    EXPECT_TRUE(revealer.revealed.isEmpty());
}

TEST_F(ArtifactOpenerTest, NotificationClicksOpenTheArtifactOrAWebAddress) {
    struct Case {
        const char* name;
        QVariantMap userInfo;
        QList<QUrl> opened;
        QStringList revealed;
    };
    const QUrl download(QStringLiteral("https://example.com/kiroa/download"));
    const std::vector<Case> cases = {
        {"a page",
         {{QStringLiteral("path"), path("REPORT.HTML")}},
         {QUrl::fromLocalFile(path("REPORT.HTML"))},
         {}},
        {"a document", {{QStringLiteral("path"), path("notes.md")}}, {}, {path("notes.md")}},
        {"an update", {{QStringLiteral("update_url"), download.toString()}}, {download}, {}},
        {"an update address that is no web page",
         {{QStringLiteral("update_url"), QStringLiteral("file:///etc/passwd")}},
         {},
         {}},
        {"nothing known", {{QStringLiteral("other"), QStringLiteral("x")}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        revealer = {};
        respondToNotification(c.userInfo, revealer);
        EXPECT_EQ(revealer.opened, c.opened);
        EXPECT_EQ(revealer.revealed, c.revealed);
    }
}

}  // namespace
}  // namespace kiroa
