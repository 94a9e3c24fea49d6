#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>

#include <optional>

namespace kiroa {

// The sprites a store has decoded. A picture that is still held elsewhere (shown, or a walk
// under way) stays decoded, as keeping it costs nothing more; so do the few last used that
// nobody holds, such as a blink or talk frame between its ticks. The others are packed (about a
// sixth of their pixels' size) within a byte budget and unpacked when asked for again, as a new
// picture with the same pixels. Main thread only.
class DecodedSpriteCache final {
public:
    DecodedSpriteCache(qsizetype unheldKept, qsizetype packedBudget);

    // The sprite decoded, or unpacked; nothing when it is neither.
    std::optional<QImage> find(qint64 sprite);
    void insert(qint64 sprite, const QImage& image);
    void clear();

private:
    struct Packed {
        QByteArray pixels;
        QSize size;
        QImage::Format format = QImage::Format_Invalid;
    };

    void keep(qint64 sprite, const QImage& image);
    void pack(qint64 sprite, const QImage& image);
    void trim();

    QHash<qint64, QImage> decoded;
    // Least recently used first.
    QList<qint64> recent;
    QCache<qint64, Packed> packed;
    qsizetype unheldKept;
};

}  // namespace kiroa
