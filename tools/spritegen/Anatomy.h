#pragma once

#include <QPointF>
#include <QSize>

// Where the parts of the figure sit on the canvas. Every sprite of a character shares the canvas
// and these anchors, so frames of one pose line up to the pixel.
namespace kiroa::spritegen::anatomy {

inline constexpr QSize kCanvas{560, 640};
inline constexpr qreal kGround = 640;
inline constexpr qreal kCentreX = 280;

inline constexpr QPointF kHip{280, 470};
inline constexpr QPointF kNeck{280, 306};
inline constexpr QPointF kFace{280, 200};
// The skull that the hair wraps around.
inline constexpr QPointF kCrown{280, 186};
inline constexpr qreal kCrownRadius = 138;

inline constexpr QPointF kShoulderLeft{240, 338};
inline constexpr QPointF kShoulderRight{320, 338};
inline constexpr qreal kUpperArm = 56;
inline constexpr qreal kForearm = 56;
inline constexpr qreal kArmWidth = 24;
inline constexpr qreal kHandRadius = 17;

inline constexpr QPointF kEyeLeft{228, 222};
inline constexpr QPointF kEyeRight{332, 222};
inline constexpr QPointF kMouth{280, 277};
inline constexpr QPointF kCheekLeft{208, 266};
inline constexpr QPointF kCheekRight{352, 266};

inline constexpr qreal kLegLength = 142;  // hip to ankle
inline constexpr qreal kAnkle = 612;

// How far the head and body sink when she sits on the floor.
inline constexpr qreal kSittingDrop = 134;

}  // namespace kiroa::spritegen::anatomy
