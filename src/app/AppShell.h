#pragma once

#include "config/AppConfig.h"
#include "support/AppPaths.h"
#include "update/UpdateCheck.h"

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QMenu;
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
class MotionPreference;
class Notifier;
class ScreenInfo;
class SecretStore;
class SingleInstance;
class StatusItem;
class VoiceHotkeyBinding;
class VoiceInput;
class WorkspaceAgent;

// The desktop application: builds every long-lived object in order, wires them together, owns
// the tray icon with its menu and the notifications, and keeps the process alive until the
// user quits. No taskbar entry and no main window: the mascot's tool windows are all there is.
class AppShell final : public QObject {
    Q_OBJECT

public:
    explicit AppShell(AppPaths paths = AppPaths::forCurrentUser(), QObject* parent = nullptr);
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

    // The 接続 page in its own small window.
    void openConnections();

    // The conversation of the core, once it is built.
    Conversation* conversation() const;
    MascotWindowController* windows() const { return controller.get(); }
    IslandMode* islandSwitch() const { return islandMode.get(); }

private:
    // The rest of the start once the keyring has given the credentials the file leaves out.
    QCoro::Task<> start(AppConfig fileConfig);
    // Reads the configuration and the keyring again and routes by them from the next request on.
    QCoro::Task<> applyConnections();
    // Asks the gateway once whether a newer version exists; tells the user when one does.
    QCoro::Task<> lookForUpdate();
    void connectEngine();
    void buildIsland();
    void applyVoiceHotkey();
    void buildMenu();
    void refreshMenu();
    void showMenu(QPoint at);
    void hotkeyReleased();

    AppPaths paths;
    AppConfig config;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<ScreenInfo> screens;
    std::unique_ptr<MotionPreference> motion;
    std::unique_ptr<FileRevealer> revealer;
    std::unique_ptr<Notifier> notifier;
    std::unique_ptr<DialogService> dialogs;
    std::unique_ptr<MascotCore> core;
    std::unique_ptr<VoiceInput> voice;
    std::unique_ptr<MascotWindowController> controller;
    std::unique_ptr<IslandWindowController> island;
    std::unique_ptr<IslandMode> islandMode;
    std::unique_ptr<WorkspaceAgent> agent;
    std::unique_ptr<VoiceHotkeyBinding> voiceHotkey;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<StatusItem> statusItem;
    std::unique_ptr<SecretStore> keyring;
    std::unique_ptr<ConnectionsEditor> connectionsEditor;
    std::unique_ptr<QWidget> connectionsWindow;
    // What the update check found at launch; kept until the application quits.
    std::optional<UpdateInfo> availableUpdate;
};

}  // namespace kiroa
