#pragma once

#include <QCache>
#include <QImage>
#include <QSize>

namespace kiroa {

// Sprites scaled to the size they are drawn at, so a view that repaints every frame scales each
// sprite once per size rather than once per frame. Keyed by the source image's `cacheKey` and the
// target size; it keeps the `capacity` most recently used. A count rather than bytes: what is kept
// is the walk cycle and a pose's frames, whatever size she is drawn at.
class ScaledSpriteCache final {
public:
    explicit ScaledSpriteCache(int capacity);
    Q_DISABLE_COPY_MOVE(ScaledSpriteCache)

    // `image` smoothly scaled to fit within `pixelSize`, keeping its aspect ratio. An image that
    // already has that size is returned as it is, and nothing is kept for it.
    QImage scaled(const QImage& image, QSize pixelSize);

    int imagesKept() const { return int(cache.count()); }

private:
    struct Key {
        qint64 image = 0;
        QSize size;

        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.image, key.size.width(), key.size.height());
        }
    };

    QCache<Key, QImage> cache;
};

}  // namespace kiroa
