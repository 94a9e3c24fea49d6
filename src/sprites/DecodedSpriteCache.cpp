#include "sprites/DecodedSpriteCache.h"

#include <cstring>

namespace kiroa {

DecodedSpriteCache::DecodedSpriteCache(qsizetype unheldKept, qsizetype packedBudget)
    : packed(packedBudget), unheldKept(unheldKept) {}

std::optional<QImage> DecodedSpriteCache::find(qint64 sprite) {
    if (const auto found = decoded.constFind(sprite); found != decoded.constEnd()) {
        const QImage image = *found;
        recent.removeOne(sprite);
        recent.append(sprite);
        return image;
    }
    const Packed* stored = packed.object(sprite);
    if (!stored)
        return std::nullopt;
    QImage image(stored->size, stored->format);
    const QByteArray pixels = qUncompress(stored->pixels);
    if (image.isNull() || pixels.size() != image.sizeInBytes())
        return std::nullopt;
    std::memcpy(image.bits(), pixels.constData(), size_t(pixels.size()));
    keep(sprite, image);
    return image;
}

void DecodedSpriteCache::insert(qint64 sprite, const QImage& image) {
    packed.remove(sprite);
    keep(sprite, image);
}

void DecodedSpriteCache::clear() {
    decoded.clear();
    recent.clear();
    packed.clear();
}

void DecodedSpriteCache::keep(qint64 sprite, const QImage& image) {
    decoded.insert(sprite, image);
    recent.removeOne(sprite);
    recent.append(sprite);
    trim();
}

void DecodedSpriteCache::pack(qint64 sprite, const QImage& image) {
    if (packed.contains(sprite))
        return;
    // The fastest level: sprites are mostly transparent, which any level packs well.
    auto* stored = new Packed{
        .pixels = qCompress(image.constBits(), int(image.sizeInBytes()), 1),
        .size = image.size(),
        .format = image.format(),
    };
    // Packing writes into room for the worst case, several times what it takes.
    stored->pixels.squeeze();
    // One larger than the whole budget is dropped, and read from its file when asked for again.
    packed.insert(sprite, stored, stored->pixels.capacity());
}

void DecodedSpriteCache::trim() {
    qsizetype unheld = 0;
    for (qsizetype i = recent.size() - 1; i >= 0; --i) {
        const qint64 sprite = recent.at(i);
        const QImage& image = *decoded.constFind(sprite);
        // Held only here: nobody shows it or is about to.
        if (!image.isDetached() || ++unheld <= unheldKept)
            continue;
        pack(sprite, image);
        decoded.remove(sprite);
        recent.removeAt(i);
    }
}

}  // namespace kiroa
