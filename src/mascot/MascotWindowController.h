#pragma once

#include "mascot/BubbleViewState.h"
#include "mascot/CursorBlinkRest.h"
#include "support/AppPaths.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace kiroa {

class BubbleWindow;
class ChatBubbleView;
class FileRevealer;
class IdleLife;
class MascotCore;
class MascotHitView;
class MascotWindow;
class MotionPreference;
class PointerSource;
class RandomSource;
class ScreenInfo;
class SpriteAnimator;
class VoiceInput;
class WindowMover;

// What the mascot's windows need from the desktop; tests hand in fakes.
struct MascotDesktop {
    const ScreenInfo& screens;
    const MotionPreference& motion;
    const PointerSource& pointer;
    RandomSource& random;
    FileRevealer& revealer;
    // Where the mascot window's frame is kept between launches.
    AppPaths paths;
    // Moves her window while she walks; without one the toolkit does.
    WindowMover* mover = nullptr;
};

// Owns the mascot window with its sprite view and the bubble window with the chat, keeps them
// in step with the core's parts (her sprite, her idle life, the conversation), and keeps the
// bubble above (or, near the top of the screen, below) the mascot and moving with her. It holds
// the bubble's view state: idle life asks it to open or close the chat and is told whether the
// chat is open. The bubble, with its widgets and fonts, is built when it is first needed: her
// first frame and a day on which nobody chats go without it.
class MascotWindowController final : public QObject {
    Q_OBJECT

public:
    // The settings key of the mascot window's frame.
    static const QString frameKey;

    // Builds the mascot window and places it (at the position of her saved frame, else in the
    // bottom-right corner of the primary screen); shows nothing.
    // The bubble wears the accent colour of the core's character.
    MascotWindowController(MascotCore& core, VoiceInput& voice, MascotDesktop desktop,
                           QObject* parent = nullptr);
    ~MascotWindowController() override;
    Q_DISABLE_COPY_MOVE(MascotWindowController)

    MascotWindow& mascotWindow() const { return *mascot; }
    MascotHitView& hitView() const { return *hit; }
    // The bubble's window and view, built on the first call.
    BubbleWindow& bubbleWindow();
    ChatBubbleView& bubbleView();
    // The bubble's view, or null while it has not been needed yet.
    ChatBubbleView* builtBubbleView() const { return chat; }
    // Runs `wire` on the bubble's view once it exists: at once when it does, else when it is
    // built. For the owners that give the bubble its buttons and connections.
    void whenBubbleBuilt(QObject* context, std::function<void(ChatBubbleView&)> wire);
    BubbleViewState& bubbleState() { return viewState; }
    bool mascotVisible() const;

    // Brings the mascot to the front without taking the focus and starts her motion timer.
    void showMascot();
    // Hiding also closes the bubble and removes the motion timer; showing brings back the bubble
    // if it is meant to be open.
    void setMascotHidden(bool hidden);
    // Raises her windows on the next event-loop turn, once a window just shown is mapped; an
    // open bubble also takes the keyboard. Used when she is brought back from elsewhere (a
    // second launch, the menu).
    void bringToFront();
    // The engine's stroll request: a walk to a random spot of the screen when she stands alone.
    void stroll();
    // After the screens changed: when the one she stands on is gone or has shrunk away from under
    // her, she moves onto the nearest screen as at launch, and her new place is kept.
    void keepOnScreen();

signals:
    void bubbleBuilt();

private:
    void buildBubble();
    bool bubbleShown() const;
    std::optional<QPointF> placeOnScreens(const QPointF& origin) const;
    void placeMascot();
    void saveFrame() const;
    void showOrHideBubble();
    void placeBubble();

    MascotCore& core;
    VoiceInput& voice;
    SpriteAnimator& animator;
    IdleLife& idleLife;
    MascotDesktop desktop;
    BubbleViewState viewState;
    // The bubble's text cursor stops blinking when nobody types.
    CursorBlinkRest blinkRest;
    MascotHitView* hit;
    ChatBubbleView* chat = nullptr;
    std::unique_ptr<MascotWindow> mascot;
    std::unique_ptr<BubbleWindow> bubble;
};

}  // namespace kiroa
