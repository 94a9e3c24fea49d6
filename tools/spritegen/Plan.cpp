/*
 * Builds the sprite plan shared by every character from a list of pose entries: three idle poses,
 * fourteen moods and one sleeping pose. Each entry owns a block of ten ids holding its base pose
 * and, where enabled, a blink frame, two talk frames and three motion frames derived from that
 * base. The small builder functions return modified copies, so poses are composed by nesting calls
 * such as tilted(pose(withGaze(face(...)))). The pose pool of each state and the frame ids of each
 * base go into the plan's two maps, and a four-frame walk cycle fills the block after the last
 * entry.
 */
#include "Plan.h"

#include <QTransform>

namespace kiroa::spritegen {

namespace {

// The kind of small animation spread over the three motion frames; None produces no motion frames.
enum class Motion { None, Sway, Wave, Tilt };

struct Entry {
    QString state;
    Pose pose;
    // blink and talk ask buildPlan for a blink frame and two talk frames; both are on by default.
    bool blink = true;
    bool talk = true;
    Motion motion = Motion::None;
};

// Both eyes get the same shape; blush defaults to the normal strength 1.
Face face(EyeShape eyes, Brows brows, Mouth mouth, qreal blush = 1) {
    Face f;
    f.left.shape = eyes;
    f.right.shape = eyes;
    f.brows = brows;
    f.mouth = mouth;
    f.blush = blush;
    return f;
}

// Sets the same gaze and extra lid on both eyes, so the pair always looks the same way.
Face withGaze(Face f, QPointF gaze, qreal lid = 0) {
    f.left.gaze = gaze;
    f.right.gaze = gaze;
    f.left.lid = lid;
    f.right.lid = lid;
    return f;
}

Arm arm(QPointF hand, Hand shape = Hand::Mitten, qreal fingers = 0) {
    Arm a;
    a.hand = hand;
    a.shape = shape;
    a.fingers = fingers;
    return a;
}

Arm overFace(Arm a) {
    a.overFace = true;
    return a;
}

Arm behind(Arm a) {
    a.behind = true;
    return a;
}

Pose pose(const Face& f, const Arm& left, const Arm& right, QList<Symbol> symbols = {}) {
    Pose p;
    p.face = f;
    p.left = left;
    p.right = right;
    p.symbols = std::move(symbols);
    return p;
}

// Overwrites the tilt and lean rather than adding to them, so it is applied once per pose.
Pose tilted(Pose p, qreal headTilt, qreal lean = 0) {
    p.headTilt = headTilt;
    p.lean = lean;
    return p;
}

// The resting face shared by the idle poses and the walk cycle.
const Face kSoft = face(EyeShape::Open, Brows::Soft, Mouth::Smile);

QList<Entry> idlePoses() {
    // All three idle poses share the state "idle", so its pool holds the ids 10, 20 and 30; each
    // one gets a different motion.
    return {
        {QStringLiteral("idle"), pose(kSoft, arm({268, 414}), arm({292, 414})), true, true,
         Motion::Sway},
        {QStringLiteral("idle"),
         tilted(pose(withGaze(kSoft, {0.15, 0}), arm({212, 430}),
                     overFace(arm({408, 332}, Hand::Open, 24))),
                4),
         true, true, Motion::Wave},
        {QStringLiteral("idle"),
         tilted(pose(withGaze(kSoft, {0.3, 0}), behind(arm({256, 420})), behind(arm({304, 420}))),
                -7, 5),
         true, true, Motion::Tilt},
    };
}

QList<Entry> moodPoses() {
    // Only the right eye, the one on the viewer's right, switches to a closed smile; the other
    // stays open.
    Face wink = face(EyeShape::Open, Brows::Soft, Mouth::Grin, 1.3);
    wink.right.shape = EyeShape::Smiling;
    Pose held = tilted(pose(face(EyeShape::Wide, Brows::Worried, Mouth::Flustered, 1.8),
                            arm({196, 440}), arm({364, 440}), {Symbol::Sweat, Symbol::Shock}),
                       -5, 2);
    // Raised 30 px with dangling legs, the figure hangs as if lifted.
    held.lift = 30;
    held.legs = Legs::Dangle;
    Pose love = pose(face(EyeShape::Heart, Brows::Soft, Mouth::Grin, 1.7), arm({246, 384}),
                     arm({314, 384}), {Symbol::Heart});
    love.prop = Prop::HeartHands;
    Pose working =
        tilted(pose(withGaze(face(EyeShape::Open, Brows::Soft, Mouth::Flat), {-0.25, 0.85}, 0.32),
                    arm({222, 402}), arm({328, 362})),
               4);
    working.prop = Prop::Notebook;
    Pose music = tilted(pose(face(EyeShape::Smiling, Brows::Soft, Mouth::Hum, 1.2), arm({226, 420}),
                             arm({378, 342}, Hand::Point, 35), {Symbol::Notes}),
                        -6, -4);
    music.hairSway = 6;
    return {
        {QStringLiteral("happy"), pose(face(EyeShape::Smiling, Brows::Soft, Mouth::Grin, 1.4),
                                       arm({258, 370}), arm({302, 370}))},
        {QStringLiteral("excited"),
         pose(face(EyeShape::Sparkle, Brows::Raised, Mouth::BigGrin, 1.3),
              overFace(arm({150, 262}, Hand::Open, -40)), overFace(arm({410, 262}, Hand::Open, 40)),
              {Symbol::Sparkles})},
        {QStringLiteral("love"), love},
        {QStringLiteral("wink"),
         tilted(pose(wink, arm({212, 428}), overFace(arm({400, 300}, Hand::VSign, 15)),
                     {Symbol::WinkStar}),
                5)},
        {QStringLiteral("confused"),
         tilted(pose(withGaze(face(EyeShape::Open, Brows::Uneven, Mouth::Wavy), {-0.3, -0.2}),
                     arm({178, 380}, Hand::Open, -70), arm({382, 380}, Hand::Open, 70),
                     {Symbol::Question}),
                11)},
        {QStringLiteral("surprised"),
         pose(face(EyeShape::Wide, Brows::Raised, Mouth::SmallO),
              overFace(arm({164, 306}, Hand::Open, -20)), overFace(arm({396, 306}, Hand::Open, 20)),
              {Symbol::Exclamation, Symbol::Shock})},
        {QStringLiteral("troubled"),
         tilted(
             pose(withGaze(face(EyeShape::Open, Brows::Worried, Mouth::Pout), {0.35, 0.25}, 0.15),
                  arm({268, 412}), overFace(arm({356, 276})), {Symbol::Sweat}),
             -6)},
        {QStringLiteral("sad"),
         tilted(pose(withGaze(face(EyeShape::Teary, Brows::Worried, Mouth::Frown), {0, 0.4}, 0.1),
                     arm({272, 430}), arm({288, 430}), {Symbol::Tears}),
                -4)},
        {QStringLiteral("sleepy"),
         tilted(pose(withGaze(face(EyeShape::Open, Brows::Relaxed, Mouth::Yawn), {0, 0.2}, 0.55),
                     arm({214, 430}), overFace(arm({350, 236}, Hand::Fist)), {Symbol::Z}),
                6)},
        {QStringLiteral("thinking"),
         tilted(pose(withGaze(face(EyeShape::Open, Brows::Soft, Mouth::Flat), {0.55, -0.85}),
                     arm({298, 392}), overFace(arm({304, 336}, Hand::Point, -25)), {Symbol::Dots}),
                -5)},
        {QStringLiteral("music"), music},
        {QStringLiteral("cheer"),
         pose(withGaze(face(EyeShape::Open, Brows::Determined, Mouth::BigGrin, 1.3), {}, 0.12),
              overFace(arm({208, 316}, Hand::Fist)), overFace(arm({352, 316}, Hand::Fist)),
              {Symbol::Effort})},
        {QStringLiteral("working"), working},
        {QStringLiteral("held"), held},
    };
}

Entry sleeping() {
    Pose p = tilted(pose(face(EyeShape::Closed, Brows::Relaxed, Mouth::Hum), arm({264, 404}),
                         arm({296, 404}), {Symbol::Zzz}),
                    10);
    p.legs = Legs::Sit;
    // There is no blink frame because the eyes are already closed; talk frames are still made.
    return {QStringLiteral("sleeping"), p, false, true};
}

QList<Pose> walkCycle() {
    QList<Pose> frames;
    // The four stride values alternate the forward leg, and the arms and hair swing against it. At
    // s = 1 the hands sit at x 202 and 360 and hairSway is −3; at s = −1 they sit at 242 and 320
    // and hairSway is 3.
    for (const qreal s : {1.0, 0.35, -1.0, -0.35}) {
        Face f = withGaze(kSoft, {0.7, 0});
        // turn = 1 is the three-quarter view to the viewer's right, matching the gaze of 0.7.
        f.turn = 1;
        Pose p = pose(f, arm({222 - 20 * s, 444}), arm({340 + 20 * s, 440}));
        p.legs = Legs::Stride;
        p.stride = s;
        p.hairSway = -3 * s;
        p.lean = 3;
        frames.append(p);
    }
    return frames;
}

// The eye of a blink frame: open eyes close; eyes already closed in a smile squeeze a little.
Eye blinking(Eye eye) {
    if (eye.shape == EyeShape::Smiling) {
        eye.lid = 1;
    } else {
        eye.shape = EyeShape::Closed;
    }
    return eye;
}

// The offsets grow linearly with step 1 … 3 on top of the base pose.
Pose moved(Pose p, Motion motion, int step) {
    switch (motion) {
        case Motion::None:
            break;
        case Motion::Sway:
            // For example, step 3 of the sway adds 3.9 degrees of lean and moves the hair tips 12
            // px to the viewer's left.
            p.lean += 1.3 * step;
            p.hairSway -= 4 * step;
            break;
        case Motion::Wave: {
            // Rotates the right hand around a fixed elbow point by 8 degrees per step, clockwise
            // in canvas coordinates. The fingers turn by the same angle, so the open hand keeps
            // pointing along the swing.
            QTransform swing;
            const QPointF elbow(360, 380);
            swing.translate(elbow.x(), elbow.y());
            swing.rotate(8 * step);
            swing.translate(-elbow.x(), -elbow.y());
            p.right.hand = swing.map(p.right.hand);
            p.right.fingers += 8 * step;
            break;
        }
        case Motion::Tilt:
            // For the third idle pose the head tilt goes from −7 to −9.5, −12 and −14.5 degrees.
            p.headTilt -= 2.5 * step;
            p.hairSway += 3 * step;
            break;
    }
    return p;
}

}  // namespace

QString spriteFileName(int id) {
    // Zero-pads to three digits: id 10 gives sprite_010.png and id 193 gives sprite_193.png; a
    // four-digit id would print in full.
    return QStringLiteral("sprite_%1.png").arg(id, 3, 10, QLatin1Char('0'));
}

Plan buildPlan() {
    Plan plan;
    QList<Entry> entries = idlePoses();
    entries.append(moodPoses());
    entries.append(sleeping());
    int block = 0;
    for (const Entry& entry : entries) {
        // The pre-increment makes the first block 10, so id 0 is never used and offsets +7 … +9
        // stay free in every block.
        const int base = 10 * ++block;
        // The fields are in SpriteSpec order: id, state, frame name (empty for a base), base id
        // and pose.
        plan.sprites.append({base, entry.state, QString(), base, entry.pose});
        plan.states[entry.state].append(base);
        // operator[] creates the entry, so every base gets one even before any variant id is
        // added.
        VariantIds& variant = plan.variants[base];
        if (entry.blink) {
            Pose blink = entry.pose;
            // Each eye is blinked on its own. A wink face with one smiling eye therefore closes
            // the open eye and squeezes the smiling one.
            blink.face.left = blinking(blink.face.left);
            blink.face.right = blinking(blink.face.right);
            plan.sprites.append({base + 1, entry.state, QStringLiteral("blink"), base, blink});
            variant.blink = base + 1;
        }
        if (entry.talk) {
            const Mouth resting = entry.pose.face.mouth;
            // Unhappy resting mouths talk with the glum shapes. For example, "sad" (base 110,
            // Frown) gets GlumHalf at 112 and GlumOpen at 113.
            const bool glum = resting == Mouth::Frown || resting == Mouth::Pout ||
                              resting == Mouth::Wavy || resting == Mouth::Flustered;
            const Mouth mouths[] = {glum ? Mouth::GlumHalf : Mouth::TalkHalf,
                                    glum ? Mouth::GlumOpen : Mouth::TalkOpen};
            for (int i = 0; i < 2; ++i) {
                Pose talk = entry.pose;
                talk.face.mouth = mouths[i];
                plan.sprites.append(
                    {base + 2 + i, entry.state, QStringLiteral("talk %1").arg(i + 1), base, talk});
                variant.talk.append(base + 2 + i);
            }
        }
        if (entry.motion != Motion::None) {
            // Motion frames take base + 4 … base + 6, after the two talk ids; for the swaying idle
            // pose these are 14, 15 and 16.
            for (int step = 1; step <= 3; ++step) {
                plan.sprites.append({base + 3 + step, entry.state,
                                     QStringLiteral("motion %1").arg(step), base,
                                     moved(entry.pose, entry.motion, step)});
                variant.motion.append(base + 3 + step);
            }
        }
    }
    // With 18 entries the walk cycle takes block 19, ids 190 … 193. Each frame is its own base
    // with no variants entry, and all four go into the "walk" pool.
    const int walk = 10 * ++block;
    const QList<Pose> cycle = walkCycle();
    for (int i = 0; i < cycle.size(); ++i) {
        plan.sprites.append({walk + i, QStringLiteral("walk"), QString(), walk + i, cycle[i]});
        plan.states[QStringLiteral("walk")].append(walk + i);
    }
    return plan;
}

}  // namespace kiroa::spritegen
