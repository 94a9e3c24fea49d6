#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

namespace kiroa::spritegen {

struct Look;
struct Pose;

// The sizes of the application icon in the hicolor theme.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// Her head and hair from `pose`, cropped to a square with a small margin and scaled to `size`.
QImage renderIcon(const Look& look, const Pose& pose, int size);

// Writes the default character's icon as "<size>x<size>/apps/kiroa.png" for every icon size
// under `hicolorFolder`. Returns the problems met (empty on success).
QStringList writeIcons(const QString& hicolorFolder);

}  // namespace kiroa::spritegen
