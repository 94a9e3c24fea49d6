/*
 * Stops text cursors from blinking after a quiet spell and brings the blinking back on the next
 * input. It does this by setting the application's cursor flash time to 0 and later restoring the
 * desktop value saved at construction. The object filters events for the whole application; input
 * only restarts an elapsed clock. A single-shot timer later checks that clock and either rearms or
 * starts the rest.
 */
#include "mascot/CursorBlinkRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace kiroa {

CursorBlinkRest::CursorBlinkRest(std::chrono::milliseconds rest, QObject* parent)
    : QObject(parent),
      restPeriod(rest),
      flashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    restTimer.setSingleShot(true);
    sinceActivity.start();
    connect(&restTimer, &QTimer::timeout, this, &CursorBlinkRest::rest);
    QCoreApplication::instance()->installEventFilter(this);
    restTimer.start(restPeriod);
}

CursorBlinkRest::~CursorBlinkRest() {
    if (isResting)
        QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
}

bool CursorBlinkRest::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::HoverMove:
        case QEvent::Wheel:
        case QEvent::InputMethod:
            wake();
            break;
        default:
            break;
    }
    // Returning false lets every event reach its target, because the filter only watches.
    return false;
}

void CursorBlinkRest::wake() {
    sinceActivity.restart();
    if (!isResting)
        return;
    isResting = false;
    // The timer was left stopped while resting, so it must be rearmed here to rest again.
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
    restTimer.start(restPeriod);
}

void CursorBlinkRest::rest() {
    // Example: with an 8 s period, a key pressed 5 s after arming leaves 3000 ms elapsed when the
    // timer fires. That makes `left` 5000 ms, so the timer rearms to fire 8 s after the key.
    const auto left = restPeriod - std::chrono::milliseconds(sinceActivity.elapsed());
    if (left > std::chrono::milliseconds(0)) {
        restTimer.start(left);
        return;
    }
    isResting = true;
    // A flash time of 0 means a cursor that does not blink: text fields stop their blink timers.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace kiroa
