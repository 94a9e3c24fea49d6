#include "mascot/ScaledSpriteCache.h"

namespace kiroa {

ScaledSpriteCache::ScaledSpriteCache(int capacity) : cache(capacity) {}

QImage ScaledSpriteCache::scaled(const QImage& image, QSize pixelSize) {
    // A sprite already decoded at the drawn size is drawn as it is, without a second copy.
    if (image.size().scaled(pixelSize, Qt::KeepAspectRatio) == image.size())
        return image;
    const Key key{.image = image.cacheKey(), .size = pixelSize};
    if (const QImage* cached = cache.object(key))
        return *cached;
    // Smooth scaling interpolates premultiplied colours, so transparent pixels leave no fringe.
    const QImage result = image.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    cache.insert(key, new QImage(result));
    return result;
}

}  // namespace kiroa
