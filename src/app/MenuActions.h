#pragma once

#include "panels/MenuPanelModel.h"
#include "panels/MenuPanelView.h"
#include "panels/SettingsWindow.h"
#include "platform/LoginStart.h"
#include "support/AppPaths.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kiroa {

struct AppConfig;
class DialogService;
class FileRevealer;
struct MascotCharacter;
class MascotCore;
class MascotWindowController;
class MenuPanelController;
class PersonaStore;
class ScreenInfo;

// What the menu's commands act on; the shell's objects, living longer than the menu.
struct MenuTargets {
    MascotCore& core;
    MascotWindowController& windows;
    PersonaStore& persona;
    DialogService& dialogs;
    FileRevealer& revealer;
    const ScreenInfo& screens;
    AppPaths paths;
    const MascotCharacter& character;
    // The configuration the shell runs with.
    std::function<const AppConfig&()> config;
    // The label of the push-to-talk key listened for; absent while the hotkey is off.
    std::function<std::optional<QString>()> hotkeyLabel;
    // Whether the hotkey is heard while other applications have the keyboard.
    bool globalHotkey = true;
    // A new 接続 page for the settings window; null when there is none.
    std::function<QWidget*()> connectionsPage;
};

// The menu panel's commands and the settings window, put to work for the shell: the menu model
// is refreshed before each opening, the commands that belong to the mascot run here, and the
// ones that belong to the shell or to windows of their own are handed on as signals. Rows for
// windows that are not wired yet (agent, history, island, update) stay hidden until the shell
// says they are.
class MenuActions final : public QObject {
    Q_OBJECT

public:
    explicit MenuActions(MenuTargets targets, QObject* parent = nullptr);
    ~MenuActions() override;
    Q_DISABLE_COPY_MOVE(MenuActions)

    MenuPanelController& panel() const { return *controller; }
    const MenuPanelModel& model() const { return menuModel; }
    // The open settings window; null while closed.
    SettingsWindow* settingsWindow() const { return settings; }

    // The rows of the windows wired in, and the state the shell knows about.
    void setAvailable(bool agent, bool history, bool island);
    void setIslandMode(bool on);
    void setUpdateVersion(std::optional<QString> version);

    // Fills the model from the engine, the configuration and the persona.
    void refresh();
    // Opens the settings window on `tab`; an open one comes forward on that tab.
    void openSettings(SettingsTab tab);
    // The dream alert "🌙 キロアの夢".
    void showDream(const QString& text);

signals:
    void selectCharacterRequested(const QString& id);
    void resetChatRequested();
    void toggleMascotRequested();
    void quitRequested();
    void restartRequested();
    // The settings were written; the hotkey is to be applied again.
    void settingsSaved();
    void openAgentRequested();
    void openHistoryRequested();
    void toggleIslandRequested();
    void openUpdateRequested();

private:
    void run(MenuCommand command);
    // Whether a press at `at` asks for the menu: her right-click or the bubble's menu button.
    bool asksForMenu(QPoint at, Qt::MouseButton button) const;

    MenuTargets targets;
    LoginStart loginStart;
    const QList<CharacterRow> characterRows;
    MenuPanelModel menuModel;
    std::unique_ptr<MenuPanelController> controller;
    QPointer<SettingsWindow> settings;
    bool agentAvailable = false;
    bool historyAvailable = false;
    bool islandAvailable = false;
    bool islandMode = false;
    std::optional<QString> updateVersion;
};

}  // namespace kiroa
