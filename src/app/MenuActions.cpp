/*
 * Builds and runs the menu panel for the shell. The constructor wires the controller's signals,
 * the hit view's right-click and the bubble's menu button to open the panel, and refresh rebuilds
 * the whole panel model from the engine, the configuration and the persona. The setters store
 * shell state and refresh at once. Commands either act on the engine directly or leave as signals,
 * and the settings window is created on demand and reused while open.
 */
#include "app/MenuActions.h"

#include "config/AppConfig.h"
#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "conversation/MascotCore.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotWindowController.h"
#include "panels/DialogService.h"
#include "panels/MenuPanelController.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "platform/FileRevealer.h"
#include "platform/KeyEventSource.h"
#include "platform/ScreenInfo.h"
#include "sprites/SpriteAnimator.h"

#include <QCoreApplication>
#include <QCursor>
#include <QTimer>
#include <QUrl>

namespace kiroa {

namespace {

// The characters installed, the running one marked; they change only with a restart. An unknown
// id runs as the default character, so that is the one marked.
QList<CharacterRow> installedCharacters(const QString& characterID) {
    const QString running = MascotCharacter::find(characterID).id;
    QList<CharacterRow> rows;
    for (const MascotCharacter& character : MascotCharacter::available())
        rows.append({character.id, character.defaultName, character.id == running});
    return rows;
}

}  // namespace

// The initializers read this->targets, the member, because the parameter has been moved from; this
// depends on targets being declared before loginStart, characterRows and controller, and menuModel
// before controller, which is handed it.
MenuActions::MenuActions(MenuTargets targets, QObject* parent)
    : QObject(parent),
      targets(std::move(targets)),
      loginStart(this->targets.paths, QCoreApplication::applicationFilePath()),
      characterRows(installedCharacters(this->targets.config().characterID)),
      controller(std::make_unique<MenuPanelController>(menuModel, this->targets.screens,
                                                       this->targets.character.accent)) {
    // A QPointer guards the callbacks handed to the controller and the hit view, so a call
    // arriving after this object is gone does nothing.
    QPointer<MenuActions> self(this);
    controller->onWillShow = [self] {
        if (self)
            self->refresh();
    };
    connect(controller.get(), &MenuPanelController::commandChosen, this, &MenuActions::run);
    connect(controller.get(), &MenuPanelController::characterChosen, this,
            &MenuActions::selectCharacterRequested);
    connect(controller.get(), &MenuPanelController::dreamChosen, this, &MenuActions::showDream);

    MascotWindowController& windows = this->targets.windows;
    // The bubble view is wired through whenBubbleBuilt; its menu request opens the panel at the
    // current pointer position.
    windows.whenBubbleBuilt(this, [this](ChatBubbleView& bubble) {
        connect(&bubble, &ChatBubbleView::showMenuRequested, this,
                [this] { controller->showAtPointer(QCursor::pos()); });
    });
    windows.hitView().onContextMenu = [self](QPoint at) {
        if (self)
            self->controller->showAtPointer(at);
    };
    // The open panel holds the pointer, so a press that asks for the menu (her right-click,
    // the bubble's menu button) only closes it; the menu opens anew once it is gone.
    connect(controller.get(), &MenuPanelController::pressedOutside, this,
            [this](QPoint at, Qt::MouseButton button) {
                // The zero-delay timer lets the press finish closing the panel before the menu
                // opens again at the same point.
                if (asksForMenu(at, button))
                    QTimer::singleShot(0, this, [this, at] { controller->showAtPointer(at); });
            });
    connect(&this->targets.core.conversation(), &Conversation::openConnectionsRequested, this,
            [this] { openSettings(SettingsTab::connections); });
    // Fills the model once so it is complete before the first opening.
    refresh();
}

bool MenuActions::asksForMenu(QPoint at, Qt::MouseButton button) const {
    // covers tests a visible widget's global rectangle, from its mapped top-left corner and its
    // size, against the press point; a null widget never covers.
    auto covers = [at](const QWidget* widget) {
        return widget && widget->isVisible() &&
               QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()).contains(at);
    };
    MascotWindowController& windows = targets.windows;
    // A right press counts only over the hit view; a left press only over the bubble's child named
    // menuButton, and only once the bubble exists; any other button gives false.
    if (button == Qt::RightButton)
        return covers(&windows.hitView());
    const ChatBubbleView* bubble = windows.builtBubbleView();
    return button == Qt::LeftButton && bubble &&
           covers(bubble->findChild<QWidget*>(QStringLiteral("menuButton")));
}

MenuActions::~MenuActions() {
    // Cleared so the hit view no longer calls into this object. settings is a QPointer, so it is
    // already null if the window closed itself, and the delete then does nothing.
    targets.windows.hitView().onContextMenu = nullptr;
    delete settings;
}

// Each setter stores its state and refreshes at once, so the next opening shows it.
void MenuActions::setAvailable(bool agent, bool history, bool island) {
    agentAvailable = agent;
    historyAvailable = history;
    islandAvailable = island;
    refresh();
}

void MenuActions::setIslandMode(bool on) {
    islandMode = on;
    refresh();
}

void MenuActions::setUpdateVersion(std::optional<QString> version) {
    updateVersion = std::move(version);
    refresh();
}

void MenuActions::refresh() {
    const AppConfig& config = targets.config();
    const IdleLife& idle = targets.core.idleLife();
    const Conversation& conversation = targets.core.conversation();
    // The model is replaced whole each time; the character rows are the same list on every
    // refresh, fixed at construction.
    menuModel.setContents({
        .personaName = personaNameFor(config),
        .statusText = MenuPanelModel::statusTextFor(idle.isSleeping(), conversation.isThinking()),
        .isSleeping = idle.isSleeping(),
        .islandMode = islandMode,
        .avatar = targets.core.animator().baseImage(),
        .updateVersion = updateVersion,
        .characters = characterRows,
        .mascotVisible = targets.windows.mascotVisible(),
        .voiceHotkeyLabel = targets.hotkeyLabel(),
        .dreams = dreamRows(targets.persona.data().dreamLog),
        .agentAvailable = agentAvailable,
        .historyAvailable = historyAvailable,
        .islandAvailable = islandAvailable,
    });
}

void MenuActions::run(MenuCommand command) {
    IdleLife& idle = targets.core.idleLife();
    switch (command) {
        case MenuCommand::toggleChat:
            // In island mode the chat opens in the island, and the mascot stays away.
            if (!islandMode && !targets.windows.mascotVisible())
                targets.windows.setMascotHidden(false);
            idle.toggleChat();
            break;
        case MenuCommand::openAgent:
            emit openAgentRequested();
            break;
        case MenuCommand::openHistory:
            emit openHistoryRequested();
            break;
        case MenuCommand::toggleIsland:
            emit toggleIslandRequested();
            break;
        case MenuCommand::sleep:
            // Sleep is refused while already asleep or while the conversation is thinking; wake
            // acts only while asleep.
            if (!idle.isSleeping() && !targets.core.conversation().isThinking())
                idle.putToSleep();
            break;
        case MenuCommand::wake:
            if (idle.isSleeping())
                idle.wakeUp();
            break;
        case MenuCommand::openSettings:
            openSettings(SettingsTab::general);
            break;
        case MenuCommand::openPersonaSettings:
            openSettings(SettingsTab::persona);
            break;
        case MenuCommand::openInputMonitoring:
            // X11 asks no permission for listening; the voice tab says what is heard and where.
            openInputMonitoringSettings();
            openSettings(SettingsTab::voice);
            break;
        case MenuCommand::openConfigFolder:
            targets.revealer.open(QUrl::fromLocalFile(targets.paths.configDir()));
            break;
        case MenuCommand::resetChat:
            emit resetChatRequested();
            break;
        case MenuCommand::toggleMascot:
            emit toggleMascotRequested();
            break;
        case MenuCommand::openUpdate:
            emit openUpdateRequested();
            break;
        case MenuCommand::quit:
            emit quitRequested();
            // Quit returns without the refresh that every other command gets after it runs.
            return;
    }
    refresh();
}

void MenuActions::openSettings(SettingsTab tab) {
    // The window deletes itself on close, which nulls the QPointer, so the next call after closing
    // builds a new window on the requested tab.
    if (settings) {
        settings->setCurrentTab(tab);
        settings->show();
        settings->raise();
        settings->activateWindow();
        return;
    }
    settings = new SettingsWindow(
        targets.config(),
        {.paths = targets.paths,
         .persona = targets.persona,
         .dialogs = targets.dialogs,
         .listening = {.label = targets.hotkeyLabel(), .global = targets.globalHotkey},
         .connectionsPage = targets.connectionsPage ? targets.connectionsPage() : nullptr,
         .loginStart = &loginStart},
        tab);
    settings->setAttribute(Qt::WA_DeleteOnClose);
    // Centres the window on the primary screen's available area: with a centre of (960, 540) and a
    // 600×400 window, the top-left becomes (660, 340). Without a primary screen the window keeps
    // its default position.
    if (const std::optional<ScreenGeometry> screen = targets.screens.primaryScreen()) {
        QRect frame(QPoint(), settings->size());
        frame.moveCenter(screen->available.center().toPoint());
        settings->move(frame.topLeft());
    }
    // Saving is reported upward, and the model is refreshed so the menu shows what was written.
    connect(settings, &SettingsWindow::saved, this, [this] {
        emit settingsSaved();
        refresh();
    });
    connect(settings, &SettingsWindow::restartRequested, this, &MenuActions::restartRequested);
    settings->show();
    settings->raise();
    settings->activateWindow();
}

void MenuActions::showDream(const QString& text) {
    // A one-button alert whose answer the empty callback ignores.
    targets.dialogs.ask(nullptr,
                        Alert{QStringLiteral("🌙 キロアの夢"), text, {QStringLiteral("閉じる")}, 0},
                        this, [](int) {});
}

}  // namespace kiroa
