#pragma once

#include "island/IslandLayout.h"
#include "island/IslandModel.h"
#include "island/IslandView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractAnimation;

namespace kiroa {

class IslandWindow;
class MascotCore;
class MotionPreference;
class TimerHandle;

// Owns the island window hanging from the top of the primary screen, sizes it from the screen
// (IslandLayout) and drives its two states: the pointer entering, typing or the application
// asking opens it at once; leaving it or ending the typing closes it 0.18 s later, unless the
// pointer came back within 6 points of it or the text field still has the keyboard. The window
// and its view, with their widgets and fonts, are built when first needed: most days the island
// is never shown.
class IslandWindowController final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds collapseDelay{180};
    // How far around the island the pointer may stray before it closes.
    static constexpr double graceMargin = 6;

    IslandWindowController(MascotCore& core, VoiceInput& voice, IslandDesktop desktop,
                           const MotionPreference& motion, QObject* parent = nullptr);
    ~IslandWindowController() override;
    Q_DISABLE_COPY_MOVE(IslandWindowController)

    IslandModel& model() { return islandModel; }
    // The window and its view, built on the first call.
    IslandWindow& window();
    IslandView& view();
    // Whether the view offers the agent's window, now or once it is built.
    void setAgentAvailable(bool available);
    const IslandLayout& layout() const { return currentLayout; }
    // The frame the window has, or is moving to.
    QRect targetFrame() const { return target; }

    // Lays the island out for the screen as it is now and fades it in collapsed, sliding down
    // from 8 points higher, without taking the keyboard.
    void show();
    void hide();
    // Opens the island; `takeFocus` also gives the keyboard to its text field (the application
    // asking for attention, not the pointer passing over it).
    void expand(bool takeFocus = false);
    void scheduleCollapse();
    // Writes "island_collapsed.png" and "island_expanded.png" of the view at scale 2 into
    // `folder`; false when either could not be written.
    bool renderSnapshot(const QString& folder);

signals:
    void showMascotRequested();
    void openAgentRequested();
    void showMenuRequested();

private:
    void build();
    void collapse();
    void applyFrame(bool expanded, bool animated);

    MascotCore& core;
    VoiceInput& voice;
    IslandDesktop desktop;
    const MotionPreference& motion;
    IslandModel islandModel;
    bool agentAvailable = false;
    IslandView* content = nullptr;
    std::unique_ptr<IslandWindow> panel;
    std::unique_ptr<TimerHandle> collapseWork;
    QPointer<QAbstractAnimation> animation;
    IslandLayout currentLayout;
    QRect target;
};

}  // namespace kiroa
