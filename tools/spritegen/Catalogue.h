#pragma once

#include "Plan.h"

#include <QByteArray>

namespace kiroa::spritegen {

// "catalog.json": every sprite number with its file name.
QByteArray catalogJson(const Plan& plan);
// "expressions.json": the state pools and the blink, talk and motion frames of each pose.
QByteArray expressionsJson(const Plan& plan);

}  // namespace kiroa::spritegen
