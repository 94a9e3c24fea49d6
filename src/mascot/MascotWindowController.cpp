/*
 * Builds the mascot window around its sprite view and routes the view's hooks and the core's
 * signals through it: a click pops her and toggles the chat, a carry tells the animator, and each
 * settled frame is written to the user settings. The bubble window and its chat view are built
 * together on first use by bubbleWindow or bubbleView, and bubbleBuilt then runs any wiring queued
 * by whenBubbleBuilt. Bubble visibility flows from viewState: visibleChanged reports to idle life
 * directly and shows or hides the bubble on a queued call. The mascot's moves shift a shown bubble
 * by the same offset.
 */
#include "mascot/MascotWindowController.h"

#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "conversation/MascotCore.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotGeometry.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotWindows.h"
#include "persona/MascotCharacter.h"
#include "platform/ScreenInfo.h"
#include "sprites/ExpressionStore.h"
#include "sprites/SpriteAnimator.h"
#include "support/UserDefaults.h"
#include "voice/VoiceInput.h"

#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace kiroa {

// The whole window geometry is stored under this key, but placeMascot reads back only its top-left
// corner.
const QString MascotWindowController::frameKey = QStringLiteral("KiroaMascot");

MascotWindowController::MascotWindowController(MascotCore& core, VoiceInput& voice,
                                               MascotDesktop desktop, QObject* parent)
    : QObject(parent),
      core(core),
      voice(voice),
      animator(core.animator()),
      idleLife(core.idleLife()),
      desktop(std::move(desktop)),
      hit(new MascotHitView(this->desktop.screens, this->desktop.motion, this->desktop.pointer)),
      mascot(std::make_unique<MascotWindow>(hit)) {
    // The window is square, its side the configured height rounded to whole pixels: 180.4 gives a
    // 180 by 180 window.
    const int side = int(std::lround(core.conversation().config().mascotHeight));
    mascot->resize(side, side);
    hit->setWindowMover(this->desktop.mover);

    // Every hook checks this guard, so a hook that fires once the controller is gone does nothing.
    QPointer<MascotWindowController> self(this);
    hit->onClick = [self] {
        if (!self)
            return;
        self->hit->startPop();
        self->idleLife.toggleChat();
    };
    hit->onCarryBegin = [self] {
        if (self)
            self->animator.carryBegan();
    };
    hit->onCarryEnd = [self] {
        if (self)
            self->animator.carryEnded();
    };
    // The held pose is the store's "held" state; when this gives no image, the view keeps the
    // sprite it has.
    hit->carriedImage = [self]() -> std::optional<QImage> {
        if (!self)
            return std::nullopt;
        return self->animator.store().imageForState(QStringLiteral("held"));
    };
    hit->groundedImage = [self]() -> std::optional<QImage> {
        if (!self)
            return std::nullopt;
        // After a carry she stands in the animator's current base image again.
        return self->animator.baseImage();
    };
    hit->onFrameSettled = [self] {
        if (self)
            self->saveFrame();
    };
    connect(&idleLife, &IdleLife::strollRequested, this, &MascotWindowController::stroll);
    // A refused start says why in the bubble; one not built yet missed the signal.
    connect(&voice, &VoiceInput::startRefused, this, [this](const QString& reason) {
        if (!chat)
            bubbleView().showStartRefusal(reason);
    });

    // Seeds the view with the current sprite before any imageChanged arrives.
    hit->setImage(animator.image());
    connect(&animator, &SpriteAnimator::imageChanged, this,
            [this] { hit->setImage(this->animator.image()); });
    connect(&animator, &SpriteAnimator::popTickChanged, this, [this] { hit->startPop(); });
    // Idle life starts out knowing the bubble's visibility; the two connections below keep it and
    // viewState in agreement afterwards.
    idleLife.setChatOpen(viewState.visible());
    connect(&idleLife, &IdleLife::chatOpenRequested, &viewState, &BubbleViewState::setVisible);
    connect(&viewState, &BubbleViewState::visibleChanged, this,
            [this] { this->idleLife.setChatOpen(viewState.visible()); });
    // Queued, so the window is shown or hidden on a later event-loop turn, after the direct
    // receiver above has told idle life.
    connect(&viewState, &BubbleViewState::visibleChanged, this,
            &MascotWindowController::showOrHideBubble, Qt::QueuedConnection);
    connect(
        &viewState, &BubbleViewState::expandedChanged, this,
        [this] {
            // Only a shown bubble is placed again for its new size; a hidden one is placed when
            // showOrHideBubble next shows it.
            if (bubbleShown())
                placeBubble();
        },
        Qt::QueuedConnection);
    // The bubble hangs on the mascot like a child window: it moves with her.
    connect(mascot.get(), &MascotWindow::moved, this, [this](QPoint delta) {
        // The offset is new minus old position: a mascot moved from (100, 200) to (103, 200)
        // shifts the bubble 3 pixels right.
        if (bubbleShown())
            bubble->move(bubble->pos() + delta);
    });
    // Needs the size set above, since both the restored place and the default corner are computed
    // from mascot->size().
    placeMascot();
}

MascotWindowController::~MascotWindowController() = default;

void MascotWindowController::buildBubble() {
    // The view gets no parent here; the bubble window's layout takes it in.
    chat = new ChatBubbleView(core.conversation(), viewState, voice, desktop.revealer,
                              core.character().accent);
    bubble = std::make_unique<BubbleWindow>(chat);
    bubble->resize(bubbleSize(viewState.expanded()).toSize());
    QPointer<MascotWindowController> self(this);
    chat->onStop = [self, &conversation = core.conversation()] {
        if (self)
            conversation.cancelTurn();
    };
    // Emitted after both chat and bubble exist, so the wiring run by whenBubbleBuilt can use
    // *chat.
    emit bubbleBuilt();
}

BubbleWindow& MascotWindowController::bubbleWindow() {
    if (!bubble)
        buildBubble();
    return *bubble;
}

ChatBubbleView& MascotWindowController::bubbleView() {
    if (!chat)
        buildBubble();
    return *chat;
}

void MascotWindowController::whenBubbleBuilt(QObject* context,
                                             std::function<void(ChatBubbleView&)> wire) {
    if (chat) {
        wire(*chat);
        return;
    }
    // The single-shot connection runs the wiring once and then disconnects; if `context` is
    // destroyed first, it never runs.
    connect(
        this, &MascotWindowController::bubbleBuilt, context,
        [this, wire = std::move(wire)] { wire(*chat); }, Qt::SingleShotConnection);
}

bool MascotWindowController::bubbleShown() const {
    return bubble && bubble->isVisible();
}

bool MascotWindowController::mascotVisible() const {
    return mascot->isVisible();
}

// Gathers the available area of every screen; when restoredMascotOrigin gives no place, callers
// fall back or leave her where she is.
std::optional<QPointF> MascotWindowController::placeOnScreens(const QPointF& origin) const {
    QList<QRectF> areas;
    for (const ScreenGeometry& screen : desktop.screens.allScreens())
        areas.append(screen.available);
    return restoredMascotOrigin(origin, QSizeF(mascot->size()), areas);
}

void MascotWindowController::placeMascot() {
    const std::unique_ptr<QSettings> settings = openUserDefaults(desktop.paths);
    // Only her place comes back: her size always follows "mascot_height", which may have changed
    // since the frame was saved.
    const QRect saved = settings->value(frameKey).toRect();
    // A missing or unreadable key gives an invalid rectangle, which falls through to the default
    // corner.
    if (saved.isValid()) {
        if (const std::optional<QPointF> origin = placeOnScreens(saved.topLeft())) {
            mascot->move(origin->toPoint());
            return;
        }
    }
    const std::optional<ScreenGeometry> screen = desktop.screens.primaryScreen();
    // With no primary screen the window keeps whatever position it has.
    if (!screen)
        return;
    mascot->move(initialMascotOrigin(screen->available, QSizeF(mascot->size())).toPoint());
}

void MascotWindowController::keepOnScreen() {
    // Carried or walking, she is moved every frame and the motion ends on a screen anyway.
    if (hit->carrying() || hit->walking())
        return;
    const std::optional<QPointF> origin = placeOnScreens(QPointF(mascot->pos()));
    // An unchanged position means no move and no save.
    if (!origin || origin->toPoint() == mascot->pos())
        return;
    mascot->move(origin->toPoint());
    // Carried along by the move, the bubble could hang over the edge of her new screen.
    if (bubbleShown())
        placeBubble();
    saveFrame();
}

void MascotWindowController::saveFrame() const {
    const std::unique_ptr<QSettings> settings = openUserDefaults(desktop.paths);
    settings->setValue(frameKey, mascot->geometry());
}

void MascotWindowController::showMascot() {
    // The animator runs again before the window shows, so her first visible frames are live.
    animator.setPaused(false);
    mascot->show();
    mascot->raise();
    // Installed after show: the timer's interval is read from the refresh rate of the screen under
    // the window.
    hit->ensureMotionLink();
}

void MascotWindowController::setMascotHidden(bool hidden) {
    if (hidden) {
        // Marking the chat closed tells idle life at once; the bubble is hidden here directly
        // rather than on the queued call.
        viewState.setVisible(false);
        if (bubble)
            bubble->hide();
        mascot->hide();
        hit->dropMotionLink();
        // Nobody sees her: her blinks and motions need not run.
        animator.setPaused(true);
        return;
    }
    showMascot();
    // A chat opened while she was hidden was held back by showOrHideBubble's visibility check on
    // the mascot; this shows it now.
    showOrHideBubble();
}

void MascotWindowController::bringToFront() {
    QTimer::singleShot(0, this, [this] {
        // Checked on that later turn, since she may have been hidden in between.
        if (!mascot->isVisible())
            return;
        mascot->raise();
        if (!bubbleShown())
            return;
        bubble->raise();
        bubble->activateWindow();
    });
}

void MascotWindowController::showOrHideBubble() {
    if (!viewState.visible()) {
        if (bubble)
            bubble->hide();
        return;
    }
    // The bubble never shows without her; setMascotHidden(false) calls this again.
    if (!mascot->isVisible())
        return;
    bubbleWindow();
    placeBubble();
    bubble->show();
    bubble->raise();
    bubble->activateWindow();
    // The mascot window never takes focus, so the keyboard goes to the chat view here.
    chat->setFocus();
}

void MascotWindowController::placeBubble() {
    const QRectF frame(mascot->geometry());
    // The screen under her centre, else the primary; with no screen at all an empty area is passed
    // to the placement.
    std::optional<ScreenGeometry> screen = desktop.screens.screenAtOrPrimary(frame.center());
    const BubblePlacement placement = kiroa::placeBubble(
        frame, screen ? screen->available : QRectF(), bubbleSize(viewState.expanded()));
    // The view state records whether the bubble hangs below her, as it does near the top of the
    // screen.
    viewState.setBelowMascot(placement.belowMascot);
    bubble->setGeometry(placement.frame.toRect());
}

void MascotWindowController::stroll() {
    QList<QImage> frames = animator.store().imagesForState(QStringLiteral("walk"));
    if (frames.isEmpty() || !mascot->isVisible() || viewState.visible())
        return;
    const QRectF frame(mascot->geometry());
    // screenAt, not the primary fallback: she does not stroll while her centre is off every
    // screen.
    const std::optional<ScreenGeometry> screen = desktop.screens.screenAt(frame.center());
    if (!screen)
        return;
    const std::optional<double> dx =
        strollDistance(screen->available, frame.width(), frame.x(), desktop.random);
    if (!dx)
        return;
    // Set before the walk starts; the done callback clears it, and startWalk runs it at once when
    // the walk does not start.
    animator.setStrolling(true);
    QPointer<MascotWindowController> self(this);
    // A speed of 55 pixels a second moves 3 pixels every lround(3000 / 55) = 55 ms, or every
    // refresh if that is longer.
    hit->startWalk(std::move(frames), *dx, 55, [self] {
        if (!self)
            return;
        self->animator.setStrolling(false);
        self->hit->setImage(self->animator.baseImage());
    });
}

}  // namespace kiroa
