/*
 * Checks decodeSprite, which loads a PNG from a path and fits it into a box. Its output must match
 * Qt's smooth scaling and come out as premultiplied ARGB whatever the PNG's pixel format.
 * Truncated, foreign or damaged files must give a null image. Each test writes its input files
 * into the fixture's temporary directory.
 */
#include "sprites/SpriteDecoding.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kiroa {
namespace {

// A figure on a transparent ground: opaque and half-transparent colour bands, and soft edges.
QImage figure(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = size.height() / 8; y < size.height() * 7 / 8; ++y) {
        for (int x = size.width() / 4; x < size.width() * 3 / 4; ++x) {
            // The top half is opaque. In the bottom half, alpha grows with x between 128 and 255,
            // so partial transparency goes through the decoder too.
            const int alpha = y < size.height() / 2 ? 255 : 128 + (x * 127) / size.width();
            image.setPixelColor(x, y,
                                QColor(x * 255 / size.width(), 255 - y * 255 / size.height(),
                                       (x * y) % 256, alpha));
        }
    }
    return image;
}

// Returns the largest difference in any channel over every pixel of a. b is read at the same
// coordinates, so it must be at least as large as a.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

class SpriteDecodingTest : public ::testing::Test {
protected:
    // Saves the image as PNG under name in the temporary directory. A failed save is recorded as a
    // non-fatal test failure, and the path is returned either way.
    QString save(const QImage& image, const char* name) const {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Deleted together with its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(SpriteDecodingTest, ScaledWhileDecodedItIsWhatSmoothScalingGives) {
    const QImage source = figure({560, 640});
    const QImage decoded = decodeSprite(save(source, "figure.png"), {200, 200});
    // 560x640 fitted into 200x200 keeps its aspect ratio. The height limits at 200, and the width
    // becomes 560*200/640 = 175.
    ASSERT_EQ(decoded.size(), QSize(175, 200));
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage smooth = source.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(175, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A tolerance of 4 per channel: decoding while scaling only has to come close to smooth
    // scaling of the premultiplied source, not match it exactly.
    EXPECT_LE(largestDifference(decoded, smooth), 4);
}

TEST_F(SpriteDecodingTest, EveryKindOfPngComesOutInItsColours) {
    QImage rgba(40, 60, QImage::Format_ARGB32);
    rgba.fill(QColor(200, 40, 90));
    QImage palette(40, 60, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(200, 40, 90)});
    palette.fill(0);
    const struct {
        const char* name;
        QImage file;
    } cases[] = {
        {"rgba", rgba},
        {"rgb", rgba.convertToFormat(QImage::Format_RGB888)},
        {"sixteen bits", rgba.convertToFormat(QImage::Format_RGBA64)},
        {"palette", palette},
        {"grey", rgba.convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage decoded = decodeSprite(save(c.file, c.name), {20, 20});
        // 40x60 fitted into 20x20 gives height 20 and width 40*20/60, which is 13.3 and comes out
        // as 13.
        ASSERT_EQ(decoded.size(), QSize(13, 20));
        // The expected colour is read from the converted file, not the original fill, because the
        // grey conversion changes it.
        const QColor expected = c.file.pixelColor(0, 0);
        // (6, 10) is the middle of the 13x20 result, away from any edge blending.
        const QColor centre = decoded.pixelColor(6, 10);
        EXPECT_NEAR(centre.red(), expected.red(), 1);
        EXPECT_NEAR(centre.green(), expected.green(), 1);
        EXPECT_NEAR(centre.blue(), expected.blue(), 1);
        EXPECT_EQ(centre.alpha(), 255);
    }
}

TEST_F(SpriteDecodingTest, ABrokenOrMissingFileGivesNoPicture) {
    QByteArray png;
    {
        // One valid 100x100 PNG is built, and its bytes are kept so each broken case is cut from
        // real data.
        QImage image(100, 100, QImage::Format_ARGB32);
        image.fill(Qt::red);
        image.save(dir.filePath(QStringLiteral("whole.png")), "PNG");
        QFile whole(dir.filePath(QStringLiteral("whole.png")));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        png = whole.readAll();
    }
    // The damaged-header case keeps the first 16 bytes, overwrites the next 20 with 0xff, and
    // keeps the rest unchanged.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"cut short", png.left(png.size() / 2)},
        {"only the signature", png.left(8)},
        {"not a PNG", QByteArray("GIF89a and more")},
        {"a damaged header", png.left(16) + QByteArray(20, '\xff') + png.mid(36)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // Every case must yield a null image, never a partial picture.
        EXPECT_TRUE(decodeSprite(file.fileName(), {20, 20}).isNull());
    }
    // A path with no file behind it also gives a null image.
    EXPECT_TRUE(decodeSprite(dir.filePath(QStringLiteral("absent.png")), {20, 20}).isNull());
}

}  // namespace
}  // namespace kiroa
