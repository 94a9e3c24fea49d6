/*
 * Turns the fourteen expression names into what the sprite view shows: expressionNames hands out
 * the fixed list, and lookForExpression maps a name to a sprite state and an eye mood, with
 * unknown names falling back to the resting look.
 */
#include "sprites/Expressions.h"

#include <QHash>

namespace kiroa {

const QStringList& expressionNames() {
    // Built once on the first call and shared by every later call; a function-local static is
    // initialised exactly once, even with concurrent callers.
    static const QStringList names = {
        QStringLiteral("neutral"),   QStringLiteral("happy"),    QStringLiteral("excited"),
        QStringLiteral("love"),      QStringLiteral("wink"),     QStringLiteral("confused"),
        QStringLiteral("surprised"), QStringLiteral("troubled"), QStringLiteral("sad"),
        QStringLiteral("sleepy"),    QStringLiteral("thinking"), QStringLiteral("music"),
        QStringLiteral("cheer"),     QStringLiteral("working"),
    };
    return names;
}

ExpressionLook lookForExpression(const QString& expression) {
    // Keys match expressionNames one for one, and each maps to the state of its own name except
    // "neutral", which shows "idle".
    static const QHash<QString, ExpressionLook> looks{
        {QStringLiteral("neutral"), {QStringLiteral("idle"), EyeMood::normal}},
        {QStringLiteral("happy"), {QStringLiteral("happy"), EyeMood::happy}},
        {QStringLiteral("excited"), {QStringLiteral("excited"), EyeMood::happy}},
        {QStringLiteral("love"), {QStringLiteral("love"), EyeMood::love}},
        {QStringLiteral("wink"), {QStringLiteral("wink"), EyeMood::happy}},
        {QStringLiteral("confused"), {QStringLiteral("confused"), EyeMood::thinking}},
        {QStringLiteral("surprised"), {QStringLiteral("surprised"), EyeMood::surprised}},
        {QStringLiteral("troubled"), {QStringLiteral("troubled"), EyeMood::sad}},
        {QStringLiteral("sad"), {QStringLiteral("sad"), EyeMood::sad}},
        {QStringLiteral("sleepy"), {QStringLiteral("sleepy"), EyeMood::sleepy}},
        {QStringLiteral("thinking"), {QStringLiteral("thinking"), EyeMood::thinking}},
        {QStringLiteral("music"), {QStringLiteral("music"), EyeMood::happy}},
        {QStringLiteral("cheer"), {QStringLiteral("cheer"), EyeMood::happy}},
        {QStringLiteral("working"), {QStringLiteral("working"), EyeMood::thinking}},
    };
    // Any other name, the empty one included, gets the resting look.
    return looks.value(expression, ExpressionLook{QStringLiteral("idle"), EyeMood::normal});
}

}  // namespace kiroa
