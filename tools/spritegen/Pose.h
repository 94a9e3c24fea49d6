#pragma once

#include <QList>
#include <QPointF>

namespace kiroa::spritegen {

enum class EyeShape {
    Open,     // round glossy eyes
    Wide,     // surprised: more white, small iris
    Sparkle,  // star-shaped highlights
    Heart,    // heart-shaped eyes
    Smiling,  // closed, arched upwards
    Closed,   // closed, curved downwards (blink, sleep)
    Teary,    // open and glistening with a tear line
};

struct Eye {
    EyeShape shape = EyeShape::Open;
    // Extra lowering of the upper lid on top of the character's resting lid, 0…1.
    qreal lid = 0;
    // Where the iris looks, each axis −1…1.
    QPointF gaze;
};

enum class Brows { Soft, Raised, Worried, Determined, Uneven, Relaxed };

enum class Mouth {
    Smile,      // small closed smile
    Grin,       // open smile
    BigGrin,    // wide open smile
    SmallO,     // round "o"
    Frown,      // down-turned
    Pout,       // small worried wobble
    Wavy,       // confused squiggle
    Hum,        // small pursed "o"
    Flat,       // focused line
    Yawn,       // tall oval
    Cat,        // "ω"
    Flustered,  // wobbly open mouth
    TalkHalf,   // talking, half open
    TalkOpen,   // talking, fully open
    GlumHalf,   // talking unhappily, half open
    GlumOpen,   // talking unhappily, fully open
};

struct Face {
    Eye left;   // the eye on the viewer's left
    Eye right;  // the eye on the viewer's right
    Brows brows = Brows::Soft;
    Mouth mouth = Mouth::Smile;
    // Blush strength, 1 normal.
    qreal blush = 1;
    // 0 faces the viewer, 1 is a three-quarter view to the viewer's right.
    qreal turn = 0;
};

enum class Hand { Mitten, Fist, Point, VSign, Open };

struct Arm {
    // Where the hand is, in canvas coordinates of the upright figure.
    QPointF hand;
    Hand shape = Hand::Mitten;
    // Direction of fingers (Point, VSign, Open), degrees clockwise from straight up.
    qreal fingers = 0;
    // Drawn over the face (hand at the cheek, chin or eye) rather than behind the head.
    bool overFace = false;
    // Drawn behind the body (hands clasped behind the back).
    bool behind = false;
    // The elbow bends towards the body instead of away from it.
    bool elbowIn = false;
};

enum class Legs { Stand, Stride, Dangle, Sit };

enum class Symbol {
    Heart,
    Question,
    Exclamation,
    Sweat,
    Tears,
    Z,
    Zzz,
    Dots,
    Notes,
    Sparkles,
    WinkStar,
    Effort,  // short lines of resolve beside the head
    Shock,   // short lines above the head
};

enum class Prop { None, Notebook, HeartHands };

struct Pose {
    Face face;
    Arm left;
    Arm right;
    Legs legs = Legs::Stand;
    // Walk cycle: the forward leg's swing, −1…1 (positive: viewer-right leg forward).
    qreal stride = 0;
    // Rotation of the upper body around the hips, degrees clockwise.
    qreal lean = 0;
    // Rotation of the head around the neck, degrees clockwise.
    qreal headTilt = 0;
    // How far the whole figure is raised from the ground, pixels.
    qreal lift = 0;
    // Swing of hair tips, pixels at the ends (positive: to the viewer's right).
    qreal hairSway = 0;
    Prop prop = Prop::None;
    QList<Symbol> symbols;
};

}  // namespace kiroa::spritegen
