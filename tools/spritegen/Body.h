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
// Neck, top, skirt or shorts and collar of the upright figure.
void drawTorso(QPainter& p, const Look& look);
void drawArm(QPainter& p, const Look& look, const Arm& arm, bool leftSide);
// A prop held in front of the chest, drawn before the arms that hold it.
void drawProp(QPainter& p, const Look& look, Prop prop);
// Spread skirt, drawn-up knees and shoes of the figure sitting curled up; the torso and head are
// drawn `anatomy::kSittingDrop` lower than standing.
void drawSittingLegs(QPainter& p, const Look& look);

}  // namespace kiroa::spritegen
