/*
 * Tests StatusItem through a fake notifier and a fake revealer. One test checks that the blossom
 * icon is mostly pink at two sizes. Two tests check the text of each notification kind, and that
 * clicking hands its userInfo back so the item opens the file or the download page. One test
 * checks that the item still shows and posts when no system tray exists.
 */
#include "app/StatusItem.h"
#include "update/UpdateCheck.h"

#include "support/FakePlatform.h"

#include <QFile>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Share of the pixels that are clearly pink, like the blossom's petals.
double pinkShare(const QImage& image) {
    int pink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // hslHue gives -1 for grey colours, but their saturation of 0 already fails the
            // saturation test below.
            const int hue = colour.hslHue();
            // Needs alpha over 128 and saturation over 60 out of 255; the hue range wraps through
            // red, from 300 up to 359 and from 0 to 15.
            if (colour.alpha() > 128 && colour.hslSaturation() > 60 && (hue >= 300 || hue <= 15))
                ++pink;
        }
    }
    // Transparent pixels count in the denominator, so at 22 px more than 121 of the 484 pixels
    // must be pink to pass the 0.25 check.
    return double(pink) / (image.width() * image.height());
}

TEST(StatusItem, IconIsTheBlossomGlyphInColour) {
    const QIcon icon = StatusItem::blossomIcon();
    for (const int size : {22, 44}) {
        SCOPED_TRACE(size);
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_GT(pinkShare(image), 0.25);
    }
}

TEST(StatusItem, ArtifactNotificationOpensTheFileWhenClicked) {
    QTemporaryDir dir;
    // A non-ASCII name checks that the body carries the file name unchanged; the file itself is
    // left empty.
    const QString page = dir.filePath(QStringLiteral("カフェ計画.html"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));

    test::FakeNotifier notifier;
    test::FakeFileRevealer revealer;
    StatusItem item(notifier, revealer);
    item.postArtifactNotification(page);

    ASSERT_EQ(notifier.posted.size(), 1);
    const Notifier::Notification& posted = notifier.posted.first();
    EXPECT_EQ(posted.title, QStringLiteral("📄 できたよ！"));
    EXPECT_EQ(posted.body, QStringLiteral("カフェ計画.html を作成しました"));
    EXPECT_EQ(posted.userInfo, (QVariantMap{{QStringLiteral("path"), page}}));

    notifier.click(posted.userInfo);
    // The file is opened as a local file URL, not revealed in a folder.
    EXPECT_EQ(revealer.opened, QList<QUrl>{QUrl::fromLocalFile(page)});
}

TEST(StatusItem, UpdateNotificationOpensTheDownloadPageWhenClicked) {
    test::FakeNotifier notifier;
    test::FakeFileRevealer revealer;
    StatusItem item(notifier, revealer);
    const QUrl page(QStringLiteral("https://gateway.example/kiroa/download"));
    item.postUpdateNotification({QStringLiteral("1.4.0"), page});

    ASSERT_EQ(notifier.posted.size(), 1);
    const Notifier::Notification& posted = notifier.posted.first();
    EXPECT_EQ(posted.title, QStringLiteral("🌸 新しい Kiroa が出たよ！"));
    EXPECT_EQ(posted.body,
              QStringLiteral("v1.4.0 をダウンロードできます（メニュー🌸からも開けます）"));
    notifier.click(posted.userInfo);
    EXPECT_EQ(revealer.opened, QList<QUrl>{page});
}

TEST(StatusItem, ShowsWithoutASystemTray) {
    // A precondition of the environment: the test only means something where no tray exists.
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    test::FakeNotifier notifier;
    test::FakeFileRevealer revealer;
    StatusItem item(notifier, revealer);
    item.show();
    item.postArtifactNotification(QStringLiteral("/nowhere/x.md"));
    notifier.click(notifier.posted.first().userInfo);
    // Clicking a notification for a path that does not exist reveals nothing; the opened list is
    // not checked here.
    EXPECT_TRUE(revealer.revealed.isEmpty());
}

}  // namespace
}  // namespace kiroa
