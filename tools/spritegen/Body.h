#pragma once

#include "Look.h"
#include "Pose.h"

class QPainter;

namespace kiroa::spritegen {

// How far the hips sink below standing height in a walk frame, so the grounded foot touches
// the ground.
qreal strideDrop(const Pose& pose);

// Legs and shoes of a standing, walking or dangling figure; `hipDrop` as from strideDrop.
void drawLegs(QPainter& p, const Look& look, const Pose& pose, qreal hipDrop);
// Neck, top and collar of the upright figure, and its skirt or shorts `withLegwear`.
void drawTorso(QPainter& p, const Look& look, bool withLegwear = true);
void drawArm(QPainter& p, const Look& look, const Arm& arm, bool leftSide);
// A prop held in front of the chest, drawn before the arms that hold it.
void drawProp(QPainter& p, const Look& look, Prop prop);
// Skirt spread on the ground and feet tucked out to the sides of the figure sitting on the floor;
// its torso and head are drawn `anatomy::kSittingDrop` lower than standing.
void drawSittingLap(QPainter& p, const Look& look);

}  // namespace kiroa::spritegen
