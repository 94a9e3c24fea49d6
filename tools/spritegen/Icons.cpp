#include "Icons.h"

#include "Anatomy.h"
#include "Figure.h"
#include "Look.h"
#include "Plan.h"
#include "persona/MascotCharacter.h"

#include <QDir>
#include <QPainter>

#include <algorithm>

namespace kiroa::spritegen {

using namespace anatomy;

namespace {

// The tightest rectangle around the visible pixels above `bottom`.
QRect opaqueBounds(const QImage& image, int bottom) {
    QRect bounds;
    for (int y = 0; y < bottom; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) > 8)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// The first base pose of her everyday idle state.
const Pose& iconPose(const Plan& plan) {
    const auto idle = std::find_if(plan.sprites.begin(), plan.sprites.end(), [](const auto& s) {
        return s.state == QStringLiteral("idle") && s.frame.isEmpty();
    });
    return idle != plan.sprites.end() ? idle->pose : plan.sprites.first().pose;
}

}  // namespace

QImage renderIcon(const Look& look, const Pose& pose, int size) {
    const QImage sprite = renderSprite(look, pose);
    // The head ends at the chin, a little above the neck joint; a few rows of neck and collar
    // below it keep the face from looking cut off.
    const QRect head = opaqueBounds(sprite, int(kNeck.y()) + 24);
    const int side = std::max(head.width(), head.height()) * 106 / 100;
    const QRect square(head.center().x() - side / 2, head.bottom() - side + side * 3 / 100, side,
                       side);
    QImage canvas(square.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.drawImage(-square.topLeft(), sprite);
    p.end();
    return canvas.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QStringList writeIcons(const QString& hicolorFolder) {
    const Plan plan = buildPlan();
    const QString defaultId = MascotCharacter::defaultCharacter().id;
    const QList<Look> looks = allLooks();
    const auto look =
        std::find_if(looks.begin(), looks.end(), [&](const Look& l) { return l.id == defaultId; });
    if (look == looks.end() || plan.sprites.isEmpty())
        return {QStringLiteral("no look for the default character")};
    QStringList problems;
    for (const int size : kIconSizes) {
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(hicolorFolder).arg(size);
        const QString path = folder + QStringLiteral("/kiroa.png");
        if (!QDir().mkpath(folder) || !renderIcon(*look, iconPose(plan), size).save(path, "png"))
            problems.append(path + QStringLiteral(": cannot write"));
    }
    return problems;
}

}  // namespace kiroa::spritegen
