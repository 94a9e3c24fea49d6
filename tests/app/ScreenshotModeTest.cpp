/*
 * Runs the application in snapshot mode, where KIROA_SNAPSHOT_DIR names the folder that receives a
 * picture of each window. The fixture's bool parameter runs the suite twice: once under Xvfb and
 * once on Qt's offscreen platform. SetUp seeds the home with a config, a persona and a chat log.
 * folderDigest records every path below the home with the SHA-256 of its bytes before and after a
 * run, so any change to the home fails the test. Pictures are checked against windowPictures at
 * device scale two and must contain some non-transparent pixel.
 */
#include "DesktopFixture.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QElapsedTimer>

namespace kiroa::test {
namespace {

// Every path below `root` with a digest of its bytes: equal lists, an untouched folder.
std::string folderDigest(const QString& root) {
    QStringList entries;
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString entry = walk.next();
        QFile file(entry);
        // Directories and files that cannot be opened hash the empty byte array, so for them only
        // the path counts.
        const QByteArray bytes =
            QFileInfo(entry).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "";
        // Paths relative to `root` keep two digests of the same folder comparable line by line.
        entries.append(QDir(root).relativeFilePath(entry) + u' ' +
                       QString::fromLatin1(
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    }
    // Sorted because QDirIterator gives no fixed order.
    entries.sort();
    return entries.join(u'\n').toStdString();
}

struct Picture {
    const char* name;
    // An empty size skips the exact-size check but keeps the even-size and visible-pixel checks.
    QSize points;  // empty: the size is the window's own
};

// The windows' sizes: her default 200-point square, the small bubble, the workroom windows and
// the island of a screen without a notch.
const Picture windowPictures[] = {
    {"mascot.png", {200, 200}},
    {"bubble.png", {300, 184}},
    {"menupanel.png", {}},
    {"agent_panel.png", {660, 460}},
    {"chat_history.png", {680, 460}},
    {"island_collapsed.png", {220, 56}},
    {"island_expanded.png", {360, 228}},
};

bool hasVisiblePixels(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // Samples every fourth pixel on both axes, one in sixteen, so a picture whose only opaque
    // pixels fall between the samples would count as empty.
    for (int y = 0; y < argb.height(); y += 4) {
        for (int x = 0; x < argb.width(); x += 4) {
            if (qAlpha(argb.pixel(x, y)) > 0)
                return true;
        }
    }
    return false;
}

class ScreenshotMode : public Desktop, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        // Skips both variants, the offscreen one included, whenever Xvfb did not start.
        if (xvfb.display().isEmpty())
            GTEST_SKIP() << "Xvfb is not available";
        if (offscreen()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            // Without DISPLAY, the offscreen run cannot fall back to the Xvfb server.
            environment.remove(QStringLiteral("DISPLAY"));
        }
        // What the user already has, which the pictures must leave alone.
        home.write(QStringLiteral(".config/kiroa/config.json"),
                   R"({"gateway_base_url":"http://127.0.0.1:9/v1","character_id":"default"})");
        home.write(QStringLiteral(".config/kiroa/persona.json"), R"({"notes":"紅茶が好き"})");
        home.write(QStringLiteral(".config/kiroa/chatlogs/keep.json"), "{}");
    }

    // False is the Xvfb run and true the offscreen run, matching the names given at instantiation.
    bool offscreen() const { return GetParam(); }

    // Runs the mode to its end; its exit code, or -1 when it had not ended after 5 s.
    int runSnapshot(const QString& folder, const QStringList& extraVariables = {}) {
        environment.insert(QStringLiteral("KIROA_SNAPSHOT_DIR"), folder);
        for (const QString& name : extraVariables)
            environment.insert(name, QString());
        return runProgram(QStringLiteral(KIROA_EXECUTABLE), {}, environment,
                          std::chrono::seconds(5));
    }

    QTemporaryDir output;
};

TEST_P(ScreenshotMode, WritesEveryWindowAtScaleTwoAndLeavesTheHomeFolderAlone) {
    const std::string before = folderDigest(home.path());
    QElapsedTimer clock;
    clock.start();
    // A folder that does not exist yet is made.
    const QString pictures = output.filePath(QStringLiteral("new/pictures"));
    ASSERT_EQ(runSnapshot(pictures), 0);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(folderDigest(home.path()), before);

    for (const Picture& picture : windowPictures) {
        SCOPED_TRACE(picture.name);
        const QImage image(QDir(pictures).filePath(QString::fromUtf8(picture.name)));
        ASSERT_FALSE(image.isNull());
        if (!picture.points.isEmpty()) {
            // For example, the bubble's 300×184 points must give a 600×368-pixel picture.
            EXPECT_EQ(image.size(), picture.points * 2);
        }
        // Odd sides would mean the picture was not taken at scale two.
        EXPECT_EQ(image.width() % 2, 0);
        EXPECT_EQ(image.height() % 2, 0);
        EXPECT_TRUE(hasVisiblePixels(image));
    }
}

TEST_P(ScreenshotMode, ExpandedBubbleIsPicturedInItsLargeSize) {
    ASSERT_EQ(runSnapshot(output.path(), {QStringLiteral("KIROA_BUBBLE_EXPANDED"),
                                          QStringLiteral("KIROA_BUBBLE_THINKING"),
                                          QStringLiteral("KIROA_SEED_HISTORY")}),
              0);
    // 840×1040 pixels is 420×520 points at scale two.
    EXPECT_EQ(QImage(QDir(output.path()).filePath(QStringLiteral("bubble.png"))).size(),
              QSize(840, 1040));
    EXPECT_EQ(home.read(QStringLiteral(".config/kiroa/chatlogs/keep.json")), "{}");
    // The seeded history the variables ask for must not be written into the real chat log folder,
    // so keep.json stays the only file there.
    EXPECT_EQ(QDir(home.path(QStringLiteral(".config/kiroa/chatlogs"))).entryList(QDir::Files),
              QStringList{QStringLiteral("keep.json")});
}

TEST_P(ScreenshotMode, FolderThatCannotBeWrittenEndsWithFailure) {
    const QString notAFolder = output.filePath(QStringLiteral("file"));
    QFile file(notAFolder);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A plain file stands where a folder is needed, so creating the pictures folder below it fails
    // and the run must exit with 1.
    EXPECT_EQ(runSnapshot(notAFolder + QStringLiteral("/pictures")), 1);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ScreenshotMode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // Gives the two variants readable suffixes instead of parameter
                             // indexes.
                             return info.param ? std::string("Offscreen") : std::string("Xvfb");
                         });

}  // namespace
}  // namespace kiroa::test
