#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>

namespace kiroa {

// The repeating mouth cycle of a talking pose: base, t0, base, base, base with one talk frame;
// base, t0, t1, t0, base, base, base with two or more (only the first two are used). Empty
// without talk frames.
QList<QImage> talkCycle(const QImage& base, const QList<QImage>& talkFrames);

// A small movement: the frames forward, back again without the last one, then the base pose;
// played twice in a row when `twice`. Empty without frames.
QList<QImage> motionSequence(const QList<QImage>& frames, const QImage& base, bool twice);

// The resting pose for a roll of 0…99: mostly "idle", sometimes "happy", "wink", "excited" or
// "music".
QString idlePoseFor(int roll);

// The pop is a 0.45-second squash-and-stretch wobble that starts and ends at scale 1.
inline constexpr double popDuration = 0.45;
// The scale of a pop `elapsed` seconds in; 1 before it starts, after it ends and with
// reduce-motion on.
double popScale(double elapsed, bool reduceMotion);

// The pointer moved when it went more than `limit` points along either axis.
bool pointerMoved(QPointF from, QPointF to, qreal limit = 8.0);

}  // namespace kiroa
