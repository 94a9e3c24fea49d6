#pragma once

#include <QJsonObject>

namespace kiroa {

// The structured-output format of the mascot's spoken replies: {"reply", "emotion"}.
const QJsonObject& mascotReplyFormat();

}  // namespace kiroa
