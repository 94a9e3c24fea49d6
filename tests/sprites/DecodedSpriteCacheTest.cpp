#include "sprites/DecodedSpriteCache.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Noise does not pack: its packed size is about its pixels' size.
QImage noise(QSize size, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image(size, format);
    QRandomGenerator generator(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qPremultiply(generator.generate());
    }
    return image;
}

TEST(DecodedSpriteCache, PicturesHeldElsewhereStayDecodedHoweverManyThereAre) {
    DecodedSpriteCache cache(2, 1024 * 1024);
    QList<QImage> held;
    for (int id = 1; id <= 8; ++id) {
        held.append(noise({5, 5}));
        cache.insert(id, held.last());
    }
    for (int id = 1; id <= 8; ++id)
        EXPECT_EQ(cache.find(id)->cacheKey(), held.at(id - 1).cacheKey()) << "sprite " << id;
}

TEST(DecodedSpriteCache, APictureLetGoIsUnpackedWithItsPixelsAndFormat) {
    const struct {
        const char* name;
        QImage image;
    } cases[] = {
        // An odd width: lines padded to whole words must come back as they were.
        {"premultiplied", noise({7, 5})},
        {"three bytes a pixel", noise({7, 5}).convertToFormat(QImage::Format_RGB888)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedSpriteCache cache(1, 1024 * 1024);
        cache.insert(1, c.image.copy());
        cache.insert(2, noise({3, 3}));
        cache.insert(3, noise({3, 3}));
        const std::optional<QImage> unpacked = cache.find(1);
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(unpacked->format(), c.image.format());
        EXPECT_EQ(*unpacked, c.image);
        // Unpacked, it is at hand again until others push it out.
        EXPECT_EQ(cache.find(1)->cacheKey(), unpacked->cacheKey());
    }
}

TEST(DecodedSpriteCache, PacksCostWhatTheyPackTo) {
    // A mostly transparent sprite of 16 KB packs to a few hundred bytes: thirty fit in 40 KB.
    DecodedSpriteCache cache(1, 40 * 1024);
    QImage sprite(64, 64, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    for (int id = 1; id <= 30; ++id) {
        sprite.setPixel(id, id, 0xff000000u + uint(id));
        cache.insert(id, sprite.copy());
    }
    for (int id = 1; id <= 30; ++id) {
        const std::optional<QImage> unpacked = cache.find(id);
        ASSERT_TRUE(unpacked) << "sprite " << id;
        EXPECT_EQ(unpacked->pixel(id, id), 0xff000000u + uint(id));
    }
}

TEST(DecodedSpriteCache, WhatTheBudgetCannotPackIsGoneOnceLetGo) {
    DecodedSpriteCache cache(1, 3000);
    cache.insert(1, noise({16, 16}));  // about 1 KB packed
    cache.insert(2, noise({40, 40}));  // about 6.4 KB: more than the budget
    cache.insert(3, noise({16, 16}));
    cache.insert(4, noise({16, 16}));
    EXPECT_TRUE(cache.find(1));
    EXPECT_FALSE(cache.find(2));
    cache.clear();
    EXPECT_FALSE(cache.find(1));
    EXPECT_FALSE(cache.find(4));
}

}  // namespace
}  // namespace kiroa
