/*
 * Builds the island window and its view lazily, lays them out from the primary screen and moves
 * the window between its collapsed and expanded frames. Pointer entry and the start of editing
 * call expand at once; leaving and the end of editing go through scheduleCollapse, whose timer
 * runs collapse, which gives up while editing or while the pointer is within graceMargin of the
 * target frame. `target` holds the frame the window has or is moving to, and `animation` the
 * running move or fade, stopped before a new one starts. Reduced motion skips the animations.
 */
#include "island/IslandWindowController.h"

#include "conversation/Conversation.h"
#include "conversation/MascotCore.h"
#include "island/IslandWindow.h"
#include "mascot/WidgetSnapshot.h"
#include "platform/MotionPreference.h"
#include "platform/ScreenInfo.h"
#include "support/PointerSource.h"
#include "support/Scheduler.h"

#include <QDir>
#include <QEasingCurve>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>

namespace kiroa {

namespace {

// An easing curve of one cubic Bézier segment with control points first and second, ending at (1,
// 1), the end of the easing range.
QEasingCurve cubicBezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

// Creates an unstarted geometry animation on the window; the caller takes it over, either inside a
// group or by parenting it and deleting it when stopped.
QPropertyAnimation* frameAnimation(QWidget& window, QRect from, QRect to, int milliseconds,
                                   const QEasingCurve& curve) {
    auto* animation = new QPropertyAnimation(&window, "geometry");
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(curve);
    return animation;
}

}  // namespace

IslandWindowController::IslandWindowController(MascotCore& core, VoiceInput& voice,
                                               IslandDesktop desktop,
                                               const MotionPreference& motion, QObject* parent)
    : QObject(parent), core(core), voice(voice), desktop(desktop), motion(motion) {
    // Queued: the reaction runs from the event loop after the model's emitter has returned, not
    // inside it.
    connect(
        &islandModel, &IslandModel::editingChanged, this,
        [this] {
            if (islandModel.editing())
                expand();
            else
                scheduleCollapse();
        },
        Qt::QueuedConnection);
}

void IslandWindowController::build() {
    // The view takes no parent here; the window built next adopts it through its layout, so the
    // window owns it.
    content = new IslandView(islandModel, core.conversation(), core.animator(), voice,
                             core.character(), desktop);
    panel = std::make_unique<IslandWindow>(content);
    // Starts at the collapsed frame of the layout from the last show, or of the default layout if
    // show has not run yet.
    panel->setGeometry(currentLayout.frame(false).toRect());
    target = panel->geometry();
    content->setAgentAvailable(agentAvailable);

    connect(content, &IslandView::sendRequested, this,
            [this](const QString& text) { core.conversation().send(text); });
    connect(content, &IslandView::showMascotRequested, this,
            &IslandWindowController::showMascotRequested);
    connect(content, &IslandView::openAgentRequested, this,
            &IslandWindowController::openAgentRequested);
    connect(content, &IslandView::showMenuRequested, this,
            &IslandWindowController::showMenuRequested);
    // Entering expands without taking focus; leaving only schedules, so a quick exit and return is
    // undone by the next expand resetting collapseWork.
    connect(panel.get(), &IslandWindow::entered, this, [this] { expand(); });
    connect(panel.get(), &IslandWindow::left, this, &IslandWindowController::scheduleCollapse);
}

IslandWindow& IslandWindowController::window() {
    // build creates the view and the window together, so whichever getter runs first builds both.
    if (!panel)
        build();
    return *panel;
}

IslandView& IslandWindowController::view() {
    if (!content)
        build();
    return *content;
}

void IslandWindowController::setAgentAvailable(bool available) {
    agentAvailable = available;
    if (content)
        content->setAgentAvailable(available);
}

IslandWindowController::~IslandWindowController() = default;

void IslandWindowController::show() {
    const std::optional<ScreenGeometry> screen = desktop.screens.primaryScreen();
    // The Linux screens report no camera notch.
    currentLayout = islandLayout(screen ? std::optional<QRectF>(screen->available) : std::nullopt,
                                 std::nullopt);
    islandModel.setNotchTop(currentLayout.notchTop);
    view();
    content->setExpandedSize(currentLayout.expanded.toSize());
    content->setAnimated(!motion.reduceMotion());
    // Drops a pending collapse so it cannot close the freshly shown island.
    collapseWork.reset();
    islandModel.setVisible(true);
    islandModel.setExpanded(false);
    // Stops an expand or collapse animation still moving the window, since target is about to
    // change.
    if (animation)
        animation->stop();
    target = currentLayout.frame(false).toRect();
    if (motion.reduceMotion()) {
        panel->setGeometry(target);
        panel->setWindowOpacity(1);
        panel->show();
        panel->raise();
        return;
    }
    // Starts transparent 8 points above the collapsed frame; the group then slides it down and
    // fades it in together over 220 ms.
    panel->setWindowOpacity(0);
    panel->setGeometry(target.translated(0, -8));
    panel->show();
    panel->raise();
    // Parented to the controller and deleted when stopped, so a stop() in hide or applyFrame also
    // frees it and the QPointer clears.
    auto* group = new QParallelAnimationGroup(this);
    const QEasingCurve easeOut(QEasingCurve::OutCubic);
    group->addAnimation(frameAnimation(*panel, target.translated(0, -8), target, 220, easeOut));
    auto* fade = new QPropertyAnimation(panel.get(), "windowOpacity");
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setDuration(220);
    fade->setEasingCurve(easeOut);
    group->addAnimation(fade);
    animation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void IslandWindowController::hide() {
    collapseWork.reset();
    if (animation)
        animation->stop();
    islandModel.setEditing(false);
    islandModel.setVisible(false);
    if (panel)
        panel->hide();
}

void IslandWindowController::expand(bool takeFocus) {
    // A pending collapse is cancelled first, so a pointer coming back within collapseDelay keeps
    // the island open.
    collapseWork.reset();
    // Only a change of state moves the frame; repeated expands, such as each pointer entry, just
    // cancel the collapse.
    if (!islandModel.expanded()) {
        islandModel.setExpanded(true);
        applyFrame(true, true);
    }
    if (takeFocus) {
        // window() builds the window and view if needed, so panel and content exist for the next
        // two calls.
        window().raise();
        panel->activateWindow();
        content->focusInput();
    }
}

void IslandWindowController::scheduleCollapse() {
    // The timer fires collapse after 180 ms and is kept in collapseWork, which expand, show, hide
    // and collapse itself reset before acting.
    collapseWork = desktop.scheduler.start(collapseDelay, false, [this] { collapse(); });
}

void IslandWindowController::collapse() {
    collapseWork.reset();
    // Typing keeps the island open, and an island already collapsed is left as it is.
    if (!islandModel.expanded() || islandModel.editing())
        return;
    // Example: with target 360×228 at (100, 0), a pointer anywhere in (94, −6)–(466, 234) keeps it
    // open; nothing reschedules, so it waits for the next leave.
    const QRectF around =
        QRectF(target).adjusted(-graceMargin, -graceMargin, graceMargin, graceMargin);
    if (around.contains(desktop.pointer.position()))
        return;
    islandModel.setExpanded(false);
    applyFrame(false, true);
}

void IslandWindowController::applyFrame(bool expanded, bool animated) {
    if (animation)
        animation->stop();
    target = currentLayout.frame(expanded).toRect();
    // Jumps straight to the frame when animation is off, motion is reduced or the window is
    // hidden, where a running animation would be unseen.
    if (!animated || motion.reduceMotion() || !window().isVisible()) {
        panel->setGeometry(target);
        return;
    }
    // Opening springs a little past its size; closing settles smoothly.
    QPropertyAnimation* move = expanded ? frameAnimation(*panel, panel->geometry(), target, 450,
                                                         cubicBezier({0.3, 1.2}, {0.4, 1.0}))
                                        : frameAnimation(*panel, panel->geometry(), target, 300,
                                                         cubicBezier({0.4, 0.0}, {0.2, 1.0}));
    // Parented and deleted when stopped like show's group, so the QPointer goes null once it ends.
    move->setParent(this);
    animation = move;
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

bool IslandWindowController::renderSnapshot(const QString& folder) {
    const bool wasExpanded = islandModel.expanded();
    // Pictures of the finished states, not of a fade.
    view().setAnimated(false);
    bool written = true;
    for (const bool expanded : {false, true}) {
        islandModel.setExpanded(expanded);
        // Each picture takes its own state's size, while the view keeps the expanded size for
        // laying out its expanded content.
        const QSize size = (expanded ? currentLayout.expanded : currentLayout.collapsed).toSize();
        content->setExpandedSize(currentLayout.expanded.toSize());
        const QString name = expanded ? QStringLiteral("island_expanded.png")
                                      : QStringLiteral("island_collapsed.png");
        // Writes both files even when the first fails; written ends false if either did.
        written = writeWidgetSnapshot(*content, size, QDir(folder).filePath(name)) && written;
    }
    islandModel.setExpanded(wasExpanded);
    content->setAnimated(!motion.reduceMotion());
    // Puts the view back to the window's size; view() above ensured the window exists.
    content->resize(panel->size());
    return written;
}

}  // namespace kiroa
