#pragma once

#include <QStringList>

namespace kiroa::test {

// The sprite states drawn standing, each with blink and talk frames.
inline const QStringList standingStates = {
    QStringLiteral("idle"),      QStringLiteral("happy"),    QStringLiteral("excited"),
    QStringLiteral("love"),      QStringLiteral("wink"),     QStringLiteral("confused"),
    QStringLiteral("surprised"), QStringLiteral("troubled"), QStringLiteral("sad"),
    QStringLiteral("sleepy"),    QStringLiteral("thinking"), QStringLiteral("music"),
    QStringLiteral("cheer"),     QStringLiteral("working"),  QStringLiteral("held")};

// Every state the engine and the mascot window ask the sprite store for.
inline QStringList requiredStates() {
    return standingStates + QStringList{QStringLiteral("walk"), QStringLiteral("sleeping")};
}

}  // namespace kiroa::test
