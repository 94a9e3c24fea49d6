#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace kiroa {

// The PNG file at `path` decoded, and scaled down to fit `limit` (keeping its aspect ratio) when
// it is larger. A non-interlaced file is scaled row by row as it is decoded, averaging each
// output pixel's area of premultiplied colours, so the full-size picture is never held and
// transparent pixels leave no dark fringe. A null image when the file is missing or broken.
QImage decodeSprite(const QString& path, QSize limit);

}  // namespace kiroa
