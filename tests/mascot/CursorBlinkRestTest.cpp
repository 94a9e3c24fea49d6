/*
 * Checks that CursorBlinkRest stops a focused text field's cursor from blinking once no key has
 * come for its rest period, by setting the desktop cursor flash time to 0, and brings the blink
 * back on a key press. Blinks are counted as timer events on the field's internal text control.
 * The flash time that was set before the rest began is expected back once the rest is gone.
 */
#include "mascot/CursorBlinkRest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Counts the timer events of one object: the blink timer of a text field's cursor.
struct TimerCounter final : QObject {
    int ticks = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        ticks += event->type() == QEvent::Timer;
        return false;
    }
};

TEST(CursorBlinkRest, TheCursorStopsBlinkingWhenNobodyTypesAndBlinksAgainOnAKey) {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int desktopFlashTime = hints->cursorFlashTime();
    // A short flash time fits several blink timer events into the waits below; the desktop's own
    // value is put back at the end.
    hints->setCursorFlashTime(100);
    {
        QPlainTextEdit field;
        field.show();
        // Sent straight to the field so it starts its cursor blinking without depending on the
        // window being activated.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::OtherFocusReason);
        QApplication::sendEvent(&field, &focusIn);
        QObject* control = nullptr;
        for (QObject* child : field.findChildren<QObject*>()) {
            if (child->inherits("QWidgetTextControl"))
                control = child;
        }
        ASSERT_NE(control, nullptr);
        TimerCounter blinks;
        control->installEventFilter(&blinks);

        CursorBlinkRest rest(std::chrono::milliseconds(300));
        QTest::qWait(250);
        EXPECT_GE(blinks.ticks, 2) << "blinking while someone may be typing";
        EXPECT_FALSE(rest.resting());

        QTest::qWait(200);
        ASSERT_TRUE(rest.resting());
        // Reset so only events that arrive during the rest period are counted.
        blinks.ticks = 0;
        QTest::qWait(400);
        EXPECT_EQ(blinks.ticks, 0) << "no blink timer at rest";
        EXPECT_EQ(hints->cursorFlashTime(), 0);

        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(&field, &key);
        EXPECT_FALSE(rest.resting());
        EXPECT_EQ(hints->cursorFlashTime(), 100);
        QTest::qWait(200);
        EXPECT_GE(blinks.ticks, 2) << "blinking again after a key";
    }
    EXPECT_EQ(hints->cursorFlashTime(), 100) << "the desktop's flash time is left as it was";
    hints->setCursorFlashTime(desktopFlashTime);
}

}  // namespace
}  // namespace kiroa
