/*
 * Renders one sprite by painting the figure's parts back to front on a transparent canvas, so each
 * part covers the ones drawn before it. renderSprite chooses the sitting or standing sequence from
 * the pose's legs. Each sequence moves the painter's transform (stride drop, lean about the hip,
 * sitting drop) and then draws the parts. Head parts go through withHead, so the head tilt turns
 * them about the neck and then stops applying. Arms are drawn in up to three layers, chosen by
 * their behind and overFace flags: behind the torso, over the torso, or over the face.
 */
#include "Figure.h"

#include "Anatomy.h"
#include "Body.h"
#include "Face.h"
#include "Hair.h"
#include "Symbols.h"

#include <QPainter>

namespace kiroa::spritegen {

using namespace anatomy;

namespace {

// Translating to the pivot, rotating, then translating back makes the turn happen about `pivot`
// rather than about the canvas origin.
void rotateAround(QPainter& p, QPointF pivot, qreal degrees) {
    p.translate(pivot);
    p.rotate(degrees);
    p.translate(-pivot);
}

// Draws a part of the head with the head's tilt applied.
template <typename Draw>
void withHead(QPainter& p, const Pose& pose, Draw draw) {
    // Saving and restoring keeps the tilt to this one part, so parts drawn after it stay untilted.
    p.save();
    rotateAround(p, kNeck, pose.headTilt);
    draw();
    p.restore();
}

void drawArms(QPainter& p, const Look& look, const Pose& pose, bool behind, bool overFace) {
    // This is called once per layer. Each arm is painted only in the call whose behind/overFace
    // pair equals its own, the left arm before the right.
    for (const auto& [arm, left] : {std::pair{&pose.left, true}, {&pose.right, false}}) {
        if (arm->behind == behind && arm->overFace == overFace)
            drawArm(p, look, *arm, left);
    }
}

void drawHead(QPainter& p, const Look& look, const Pose& pose) {
    withHead(p, pose, [&] {
        // The face receives the same bangs path that drawFrontHair fills later, so it can shade
        // beneath hair that is painted over it.
        const QPainterPath fringe = bangs(look);
        drawFace(p, look, pose.face, fringe);
        drawFrontHair(p, look, pose.hairSway);
        drawBrows(p, look, pose.face);
    });
}

void drawSymbols(QPainter& p, const Look& look, const Pose& pose) {
    withHead(p, pose, [&] {
        for (const Symbol symbol : pose.symbols)
            drawSymbol(p, look, pose.face, symbol);
    });
}

void drawStanding(QPainter& p, const Look& look, const Pose& pose) {
    // The legs are drawn before the translation, so they stay in place while everything from the
    // hip up is lowered by `drop`.
    const qreal drop = strideDrop(pose);
    drawLegs(p, look, pose, drop);
    p.translate(0, drop);
    // The lean stays on the painter for the rest of the sequence, so the head tilt in withHead
    // adds to it.
    rotateAround(p, kHip, pose.lean);
    withHead(p, pose, [&] { drawBackHair(p, look, pose.hairSway); });
    drawArms(p, look, pose, true, false);
    drawTorso(p, look);
    drawProp(p, look, pose.prop);
    drawArms(p, look, pose, false, false);
    drawHead(p, look, pose);
    drawArms(p, look, pose, false, true);
    drawSymbols(p, look, pose);
}

// Sitting on the floor, hands in the lap, nodding off.
void drawSitting(QPainter& p, const Look& look, const Pose& pose) {
    // The back hair is lowered only inside save/restore, because the lap that goes over it is
    // drawn at the unshifted height. The body is lowered afterwards.
    p.save();
    p.translate(0, kSittingDrop);
    withHead(p, pose, [&] { drawBackHair(p, look, pose.hairSway); });
    p.restore();
    drawSittingLap(p, look);
    p.translate(0, kSittingDrop);
    drawTorso(p, look, false);
    drawArms(p, look, pose, false, false);
    drawHead(p, look, pose);
    drawSymbols(p, look, pose);
}

}  // namespace

QImage renderSprite(const Look& look, const Pose& pose) {
    QImage image(kCanvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The y axis points down, so subtracting `lift` raises the whole figure.
    p.translate(0, -pose.lift);
    if (pose.legs == Legs::Sit)
        drawSitting(p, look, pose);
    else
        drawStanding(p, look, pose);
    p.end();
    return image;
}

}  // namespace kiroa::spritegen
