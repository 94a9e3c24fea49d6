#pragma once

#include "Pose.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kiroa::spritegen {

struct SpriteSpec {
    int id = 0;
    QString state;  // the state whose pool holds the base pose
    QString frame;  // "" for a base pose, else "blink", "talk 1", "motion 2", …
    int base = 0;   // the base pose this frame belongs to (its own id for a base pose)
    Pose pose;
};

struct VariantIds {
    std::optional<int> blink;
    QList<int> talk;
    QList<int> motion;
};

// Which sprites exist, which state pools hold them and which frames vary them. The same for
// every character: pose k of the list (counting from 1) owns the ids 10k … 10k + 9, as base
// 10k, blink 10k + 1, talk 10k + 2 and 10k + 3, motion 10k + 4 … 10k + 6; the walk cycle's
// frames are consecutive ids of one block.
struct Plan {
    QList<SpriteSpec> sprites;
    QMap<QString, QList<int>> states;
    QMap<int, VariantIds> variants;
};

Plan buildPlan();

QString spriteFileName(int id);

}  // namespace kiroa::spritegen
