#pragma once

#include "sprites/DecodedSpriteCache.h"
#include "support/RandomSource.h"
#include "support/ResourceBundle.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

#include <optional>

namespace kiroa {

struct MascotCharacter;

// The same picture: copies of a sprite the store hands out share their pixels. Cheaper than
// comparing two images pixel by pixel; equal pixels in separate images count as different (a
// sprite unpacked or decoded again after it was let go is a new picture).
inline bool sameImage(const std::optional<QImage>& a, const std::optional<QImage>& b) {
    return a.has_value() == b.has_value() && (!a || a->cacheKey() == b->cacheKey());
}

// The numbered sprites of one character: which file each number is, which numbers may show each
// expression state, and the blink, talk and motion frames of each pose. Images are decoded on
// first use, scaled down to the size they are drawn at (when that is known), and kept as
// `DecodedSpriteCache` keeps them. Main thread only.
class ExpressionStore final {
public:
    struct Variant {
        std::optional<qint64> blink;
        QList<qint64> talk;
        QList<qint64> motion;

        bool operator==(const Variant&) const = default;
    };

    struct Pick {
        qint64 sprite = 0;
        // Absent when the sprite's image is missing or does not decode.
        std::optional<QImage> image;
    };

    // Reads the character's "catalog.json" and "expressions.json" below `bundleRoot`; missing or
    // broken files leave the corresponding maps empty.
    explicit ExpressionStore(const MascotCharacter& character,
                             const QString& bundleRoot = resourceBundleRoot(),
                             RandomSource& random = RandomSource::system());
    Q_DISABLE_COPY_MOVE(ExpressionStore)

    const QMap<qint64, QString>& files() const { return spriteFiles; }
    const QMap<QString, QList<qint64>>& pools() const { return statePools; }
    const QMap<qint64, Variant>& variants() const { return spriteVariants; }

    // A random member of the state's pool (falling back to "idle" when the state is unknown).
    std::optional<Pick> pick(const QString& state) const;
    std::optional<QImage> imageForState(const QString& state) const;
    // Every loadable image of the state's own pool, in pool order; no fall-back.
    QList<QImage> imagesForState(const QString& state) const;
    std::optional<QImage> image(qint64 sprite) const;

    // Decodes sprites to fit within `pixelSize` from now on (keeping their aspect ratio; smaller
    // ones stay as they are), as `decodeSprite` does. Drops what is kept. An empty size keeps
    // sprites at the size of their files.
    void limitDecodedSize(QSize pixelSize);

private:
    void readCatalog();
    void readExpressions(bool defaultCharacter);
    QString resourcePath(const QString& relative) const;

    QMap<qint64, QString> spriteFiles;
    QMap<QString, QList<qint64>> statePools;
    QMap<qint64, Variant> spriteVariants;
    QSize sizeLimit;
    mutable DecodedSpriteCache sprites;
    QString subdir;
    QString bundleRoot;
    RandomSource& random;
};

}  // namespace kiroa
