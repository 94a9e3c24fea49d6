#include "mascot/ScaledSpriteCache.h"

namespace kiroa {

ScaledSpriteCache::ScaledSpriteCache(int imagesKept) : cache(imagesKept) {}

QImage ScaledSpriteCache::scaled(const QImage& image, QSize pixelSize, bool mirrored) {
    // A sprite already decoded at the drawn size is drawn as it is, without a second copy.
    if (!mirrored && image.size().scaled(pixelSize, Qt::KeepAspectRatio) == image.size())
        return image;
    const Key key{.image = image.cacheKey(), .size = pixelSize, .mirrored = mirrored};
    if (const QImage* cached = cache.object(key))
        return *cached;
    // Smooth scaling interpolates premultiplied colours, so transparent pixels leave no fringe.
    QImage result = image.scaled(pixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (mirrored)
        result.mirror(true, false);
    cache.insert(key, new QImage(result));
    return result;
}

}  // namespace kiroa
