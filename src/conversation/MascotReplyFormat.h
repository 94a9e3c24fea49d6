#pragma once

#include <QJsonObject>
#include <QStringList>

namespace kiroa {

// The fourteen expression names, in the order the reply schema lists them.
const QStringList& expressionNames();

// The structured-output format of the mascot's spoken replies: {"reply", "emotion"}.
const QJsonObject& mascotReplyFormat();

}  // namespace kiroa
