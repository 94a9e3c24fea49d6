#pragma once

#include "config/AppConfig.h"
#include "support/AppPaths.h"
#include "update/UpdateCheck.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWidget;

namespace kiroa {

class ConnectionsEditor;
class DialogService;
class FileRevealer;
class IslandMode;
class IslandWindowController;
class MascotCore;
class Conversation;
class MascotWindowController;
class MenuActions;
class DeferredMotionPreference;
class Notifier;
class PointerMotionWatch;
class ScreenInfo;
class SecretStore;
class SingleInstance;
class StatusItem;
class VoiceHotkeyBinding;
class VoiceInput;
class WindowMover;
class WorkspaceAgent;
class WorkroomWindows;

// The desktop application: builds every long-lived object in order, wires them together, owns
// the tray icon, the menu panel and the notifications, and keeps the process alive until the
// user quits. No taskbar entry and no main window: the mascot's tool windows are all there is.
class AppShell final : public QObject {
    Q_OBJECT

public:
    enum class Mode {
        desktop,
        // Pictures of her windows: no keyring, no update check, the start not waiting for her
        // first frame.
        screenshot,
    };

    explicit AppShell(AppPaths paths = AppPaths::forCurrentUser(), Mode mode = Mode::desktop,
                      QObject* parent = nullptr);
    ~AppShell() override;
    Q_DISABLE_COPY_MOVE(AppShell)

    // The start sequence; shows the mascot. False when another instance already runs (it was
    // asked to come forward instead).
    bool launch();

    // A second launch of the application: brings the mascot back if she is hidden.
    void reopen();
    // Opens the chat: the mascot with her bubble, or in island mode the island.
    void showChat();
    void toggleMascot();
    // Restarts as the chosen character; the current one does nothing.
    void selectCharacter(const QString& id);
    void resetChat();
    void quit();
    // Starts a fresh instance and ends this one.
    void relaunch();

    // The conversation of the core, once it is built.
    Conversation* conversation() const;
    MascotWindowController* windows() const { return controller.get(); }
    MenuActions* menu() const { return menuActions.get(); }
    IslandMode* islandSwitch() const { return islandMode.get(); }
    MascotCore* mascotCore() const { return core.get(); }
    IslandWindowController* islandWindows() const { return island.get(); }
    WorkspaceAgent* workspaceAgent() const { return agent.get(); }
    WorkroomWindows* workroomWindows() const { return workroom.get(); }
    const AppPaths& appPaths() const { return paths; }

signals:
    // Every window and the menu are built.
    void started();

private:
    // Builds the engine and her windows from the file's settings and shows her.
    void start(AppConfig fileConfig);
    // What her first frame does not need: the desktop's motion setting, the agent, the microphone,
    // the hotkey, the tray with its menu and notifications, the list of past chats, and the
    // credentials the keyring holds.
    QCoro::Task<> finishStart();
    // Reads the configuration and the keyring again and routes by them from the next request on.
    QCoro::Task<> applyConnections();
    // Asks the gateway once whether a newer version exists; tells the user when one does.
    QCoro::Task<> lookForUpdate();
    void connectEngine();
    // The bubble's and the island's history and agent buttons open the workroom's windows.
    void connectWorkroom();
    // Brings her back onto a screen whenever the screens change.
    void keepMascotOnScreen();
    void buildIsland();
    void applyVoiceHotkey();
    void buildMenu();
    // The 接続 page for the settings window, over the one editor of the connections.
    QWidget* connectionsPage();
    void hotkeyReleased();

    AppPaths paths;
    Mode mode;
    AppConfig config;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ScreenInfo> screens;
    std::unique_ptr<DeferredMotionPreference> motion;
    std::unique_ptr<FileRevealer> revealer;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<DialogService> dialogs;
    std::unique_ptr<WindowMover> mover;
    std::unique_ptr<MascotCore> core;
    std::unique_ptr<VoiceInput> voice;
    std::unique_ptr<MascotWindowController> controller;
    std::unique_ptr<PointerMotionWatch> pointerMotion;
    std::unique_ptr<IslandWindowController> island;
    std::unique_ptr<IslandMode> islandMode;
    std::unique_ptr<WorkspaceAgent> agent;
    std::unique_ptr<WorkroomWindows> workroom;
    std::unique_ptr<VoiceHotkeyBinding> voiceHotkey;
    std::unique_ptr<StatusItem> statusItem;
    std::unique_ptr<SecretStore> keyring;
    std::unique_ptr<ConnectionsEditor> connectionsEditor;
    std::unique_ptr<MenuActions> menuActions;
    // What the update check found at launch; kept until the application quits.
    std::optional<UpdateInfo> availableUpdate;
};

}  // namespace kiroa
