#pragma once

#include <QString>

namespace kiroa {

// What the mascot says at the end of a turn and the expression she says it with.
struct SpokenReply {
    QString text;
    QString emotion;

    bool operator==(const SpokenReply&) const = default;
};

// Reads the model's final "content": the structured {"reply", "emotion"} object when it is one
// (emotion "neutral" when missing), otherwise the plain text trimmed, said happily, with
// "うん、できたよ！" standing in for nothing at all. The emotion is taken as sent, unchecked.
SpokenReply parseModelReply(const QString& content);

}  // namespace kiroa
