#pragma once

#include <QImage>
#include <QList>
#include <QString>

namespace kiroa::spritegen {

struct SheetCell {
    QString label;
    bool basePose = false;
    QImage preview;    // 200 px tall, base poses only
    QImage thumbnail;  // small, every sprite
};

inline constexpr int kPreviewHeight = 200;
inline constexpr int kThumbnailHeight = 150;

// One picture with the base poses at 200 px on a light and a dark desktop, then every sprite
// labelled by state and frame.
QImage contactSheet(const QString& title, const QList<SheetCell>& cells);

}  // namespace kiroa::spritegen
