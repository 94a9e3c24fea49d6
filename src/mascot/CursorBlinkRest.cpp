#include "mascot/CursorBlinkRest.h"

#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace kiroa {

CursorBlinkRest::CursorBlinkRest(std::chrono::milliseconds rest, QObject* parent)
    : QObject(parent), flashTime(QGuiApplication::styleHints()->cursorFlashTime()) {
    restTimer.setSingleShot(true);
    restTimer.setInterval(rest);
    connect(&restTimer, &QTimer::timeout, this, &CursorBlinkRest::rest);
    QCoreApplication::instance()->installEventFilter(this);
    restTimer.start();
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
    return false;
}

void CursorBlinkRest::wake() {
    restTimer.start();
    if (!isResting)
        return;
    isResting = false;
    QGuiApplication::styleHints()->setCursorFlashTime(flashTime);
}

void CursorBlinkRest::rest() {
    isResting = true;
    // A flash time of 0 means a cursor that does not blink: text fields stop their blink timers.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

}  // namespace kiroa
