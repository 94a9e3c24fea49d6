#pragma once

#include "sprites/EyeMood.h"

#include <QString>
#include <QStringList>

namespace kiroa {

// What one of the fourteen expression names shows: the sprite state to draw and the eyes' mood.
// Unknown names show the resting "idle" sprite with normal eyes.
struct ExpressionLook {
    QString spriteState;
    EyeMood eyeMood = EyeMood::normal;

    bool operator==(const ExpressionLook&) const = default;
};

// The fourteen expression names, in the order the reply schema lists them.
const QStringList& expressionNames();

ExpressionLook lookForExpression(const QString& expression);

}  // namespace kiroa
