/*
 * Pure helpers that turn frames and numbers into animation: frame lists for talking and for small
 * motions, a weighted resting pose, a pointer-moved test and the scale curve of the pop.
 */
#include "sprites/SpriteAnimation.h"

#include <cmath>
#include <numbers>

namespace kiroa {

QList<QImage> talkCycle(const QImage& base, const QList<QImage>& talkFrames) {
    if (talkFrames.isEmpty())
        return {};
    const QImage& t0 = talkFrames.at(0);
    if (talkFrames.size() == 1)
        return {base, t0, base, base, base};
    const QImage& t1 = talkFrames.at(1);
    return {base, t0, t1, t0, base, base, base};
}

QList<QImage> motionSequence(const QList<QImage>& frames, const QImage& base, bool twice) {
    if (frames.isEmpty())
        return {};
    QList<QImage> once = frames;
    // Frames a, b, c give a, b, c, b, a, then base; with twice those six play two times.
    for (qsizetype i = frames.size() - 2; i >= 0; --i)
        once.append(frames.at(i));
    once.append(base);
    if (twice)
        once.append(QList<QImage>(once));
    return once;
}

QString idlePoseFor(int roll) {
    // Roll shares: 65 idle, 17 happy, 8 wink, 5 excited and 5 music; negative rolls give idle.
    if (roll < 65)
        return QStringLiteral("idle");
    if (roll < 82)
        return QStringLiteral("happy");
    if (roll < 90)
        return QStringLiteral("wink");
    if (roll < 95)
        return QStringLiteral("excited");
    return QStringLiteral("music");
}

bool pointerMoved(QPointF from, QPointF to, qreal limit) {
    return std::abs(to.x() - from.x()) > limit || std::abs(to.y() - from.y()) > limit;
}

double popScale(double elapsed, bool reduceMotion) {
    if (elapsed < 0 || elapsed >= popDuration || reduceMotion)
        return 1;
    const double u = elapsed / popDuration;
    // sin(πu) fades the wobble in and out while cos(9u) makes it swing; at u = 0.5 the scale is
    // about 0.966.
    return 1 + 0.16 * std::sin(std::numbers::pi * u) * std::cos(9 * u);
}

}  // namespace kiroa
