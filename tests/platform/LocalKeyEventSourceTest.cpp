/*
 * Installs the local key event source and sends native key events to a window of this application.
 * It checks that each event reaches the callback once, translated by its keysym, and that nothing
 * arrives after the source is destroyed.
 */
#include "platform/KeyEventSource.h"
#include "support/FakeKeyboard.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Only the native virtual key carries the keysym. The Qt key and the scan code are zero, so the
// source has to translate from the keysym.
QKeyEvent nativeKey(QEvent::Type type, quint32 keysym, bool autoRepeat = false) {
    return QKeyEvent(type, 0, Qt::NoModifier, 0, keysym, 0, QString(), autoRepeat);
}

TEST(LocalKeyEventSource, SeesTheKeysOfThisApplicationsWindowsOnce) {
    std::vector<KeyEvent> seen;
    std::unique_ptr<KeyEventSource> source =
        installLocalKeyEventSource([&seen](const KeyEvent& event) { seen.push_back(event); });
    ASSERT_TRUE(source);

    QWindow window;
    QObject widgetLike;
    QKeyEvent press = nativeKey(QEvent::KeyPress, XK_Alt_R);
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent space = nativeKey(QEvent::KeyPress, XK_space);
    QCoreApplication::sendEvent(&window, &space);
    // The same event passed along to the window's widgets is not seen again.
    QCoreApplication::sendEvent(&widgetLike, &space);
    // A marked release then a marked press: the release yields nothing and the press arrives as a
    // repeat of space.
    QKeyEvent repeatRelease = nativeKey(QEvent::KeyRelease, XK_space, true);
    QCoreApplication::sendEvent(&window, &repeatRelease);
    QKeyEvent repeatPress = nativeKey(QEvent::KeyPress, XK_space, true);
    QCoreApplication::sendEvent(&window, &repeatPress);
    QKeyEvent release = nativeKey(QEvent::KeyRelease, XK_Alt_R);
    QCoreApplication::sendEvent(&window, &release);

    constexpr quint64 option = ModifierFlag::option;
    EXPECT_EQ(seen, (std::vector<KeyEvent>{test::flagsChanged(VirtualKey::rightOption, option),
                                           test::keyDown(VirtualKey::space, option),
                                           test::keyDown(VirtualKey::space, option, true),
                                           test::flagsChanged(VirtualKey::rightOption, 0)}));

    // Destroying the source must stop the callback, so a further press leaves the count at four.
    source.reset();
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace kiroa
