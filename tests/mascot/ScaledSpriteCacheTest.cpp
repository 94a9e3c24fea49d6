/*
 * Checks ScaledSpriteCache, which fits an image into a box while keeping its aspect ratio and
 * keeps scaled results for as many images as its constructor is given. Equal QImage::cacheKey
 * values show that a result was reused rather than scaled again.
 */
#include "mascot/ScaledSpriteCache.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

QImage sprite(QSize size, QColor colour = Qt::red) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// 40×80 fitted into 30×30 scales by min(30/40, 30/80) = 0.375, giving 15×30; into 60×60 it gives
// 30×60, and each size is its own cached entry.
TEST(ScaledSpriteCache, ScalesOncePerImageAndSize) {
    ScaledSpriteCache cache(4);
    const QImage tall = sprite({40, 80});
    const QImage scaled = cache.scaled(tall, {30, 30});
    EXPECT_EQ(scaled.size(), QSize(15, 30));
    EXPECT_EQ(cache.scaled(tall, {30, 30}).cacheKey(), scaled.cacheKey());

    const QImage larger = cache.scaled(tall, {60, 60});
    EXPECT_EQ(larger.size(), QSize(30, 60));
    EXPECT_NE(larger.cacheKey(), scaled.cacheKey());

    // A different image of the same size gets its own result rather than the red one's.
    const QImage other = cache.scaled(sprite({40, 80}, Qt::blue), {30, 30});
    EXPECT_EQ(other.pixelColor(0, 0), QColor(Qt::blue));
}

TEST(ScaledSpriteCache, AnImageAlreadyAtTheDrawnSizeIsDrawnAsItIsAndNotKept) {
    ScaledSpriteCache cache(4);
    const QImage drawn = sprite({15, 30});
    // A 15×30 image already fills a 30×30 box at its height, so it comes back unchanged and is not
    // stored; only the real scale to 10×10 (5×10) is kept.
    EXPECT_EQ(cache.scaled(drawn, {30, 30}).cacheKey(), drawn.cacheKey());
    EXPECT_EQ(cache.scaled(drawn, {15, 30}).cacheKey(), drawn.cacheKey());
    EXPECT_EQ(cache.imagesKept(), 0);
    cache.scaled(drawn, {10, 10});
    EXPECT_EQ(cache.imagesKept(), 1);
}

TEST(ScaledSpriteCache, KeepsOnlyTheMostRecentlyUsed) {
    const QSize size(10, 10);
    ScaledSpriteCache cache(2);
    const QImage a = sprite({20, 20}), b = sprite({20, 20}), c = sprite({20, 20});

    const qint64 aKey = cache.scaled(a, size).cacheKey();
    const qint64 bKey = cache.scaled(b, size).cacheKey();
    // Using a again makes it the most recent, so adding c with room for two evicts b and keeps a.
    EXPECT_EQ(cache.scaled(a, size).cacheKey(), aKey);
    cache.scaled(c, size);
    EXPECT_EQ(cache.scaled(a, size).cacheKey(), aKey);
    EXPECT_NE(cache.scaled(b, size).cacheKey(), bKey);

    EXPECT_EQ(cache.scaled(sprite({100, 100}), {50, 50}).size(), QSize(50, 50));
}

TEST(ScaledSpriteCache, SmoothEdgesHaveNoDarkFringe) {
    // Opaque white on the left, fully transparent black on the right, the edge between pixels of
    // the scaled image: interpolating unpremultiplied colours would darken the edge.
    QImage source(64, 64, QImage::Format_ARGB32);
    source.fill(Qt::transparent);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 29; ++x)
            source.setPixelColor(x, y, Qt::white);
    }
    ScaledSpriteCache cache(4);
    // At 10 px wide the white-to-transparent edge falls inside a pixel, so some pixel is partly
    // transparent, and it must stay near white rather than grey.
    const QImage scaled = cache.scaled(source, {10, 10});
    bool partlyTransparent = false;
    for (int x = 0; x < scaled.width(); ++x) {
        const QColor pixel = scaled.pixelColor(x, 5);
        if (pixel.alpha() == 0)
            continue;
        partlyTransparent |= pixel.alpha() < 255;
        EXPECT_GE(pixel.red(), 250) << x;
        EXPECT_GE(pixel.green(), 250) << x;
        EXPECT_GE(pixel.blue(), 250) << x;
    }
    EXPECT_TRUE(partlyTransparent);
}

}  // namespace
}  // namespace kiroa
