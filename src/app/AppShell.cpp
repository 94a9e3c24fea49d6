#include "app/AppShell.h"

#include "agent/WorkspaceAgent.h"
#include "app/CharacterMenu.h"
#include "app/CharacterSwitch.h"
#include "app/IslandMode.h"
#include "app/SingleInstance.h"
#include "app/StatusItem.h"
#include "connections/ConnectionCredentials.h"
#include "connections/ConnectionsEditor.h"
#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "conversation/MascotCore.h"
#include "island/IslandWindowController.h"
#include "llm/ModelRouter.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotWindowController.h"
#include "panels/ConnectionsPage.h"
#include "panels/DialogService.h"
#include "persona/MascotCharacter.h"
#include "platform/AudioRecorder.h"
#include "platform/FileRevealer.h"
#include "platform/KeyEventSource.h"
#include "platform/MotionPreference.h"
#include "platform/Notifier.h"
#include "platform/ScreenInfo.h"
#include "platform/SecretStore.h"
#include "sprites/SpriteAnimator.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"
#include "update/UpdateCheck.h"
#include "voice/VoiceHotkeyBinding.h"
#include "voice/VoiceInput.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QProcess>
#include <QUrl>
#include <QVBoxLayout>

namespace kiroa {

namespace {

QCoro::Task<> transcribeAndSend(QPointer<AppShell> shell, VoiceInput& voice) {
    const std::optional<QString> text = co_await voice.stopAndTranscribe();
    if (!shell || !text || text->trimmed().isEmpty())
        co_return;
    shell->showChat();
    shell->conversation()->send(*text);
}

}  // namespace

AppShell::AppShell(AppPaths paths, QObject* parent) : QObject(parent), paths(std::move(paths)) {}

Conversation* AppShell::conversation() const {
    return core ? &core->conversation() : nullptr;
}

AppShell::~AppShell() {
    // The hotkey and the windows call into the core; they go first.
    connectionsWindow.reset();
    voiceHotkey.reset();
    statusItem.reset();
    menu.reset();
    islandMode.reset();
    island.reset();
    controller.reset();
}

bool AppShell::launch() {
    instance = std::make_unique<SingleInstance>(paths.configDir());
    if (instance->notifyRunning())
        return false;
    instance->listen();
    connect(instance.get(), &SingleInstance::reopenRequested, this, &AppShell::reopen);

    keyring = createSecretStore();
    start(AppConfig::load(paths));
    return true;
}

QCoro::Task<> AppShell::start(AppConfig fileConfig) {
    QPointer<AppShell> self(this);
    AppConfig resolved = co_await withKeyringCredentials(std::move(fileConfig), *keyring);
    if (!self)
        co_return;
    config = std::move(resolved);
    ModelRouter::shared().configure(config);

    core = std::make_unique<MascotCore>(MascotCharacter::find(config.characterID), config, paths);

    screens = createScreenInfo();
    motion = createMotionPreference();
    revealer = createFileRevealer();
    voice = std::make_unique<VoiceInput>(config, makeAudioInput());
    // A key that sticks or whose release is lost: the hold ends, and what was said is sent.
    connect(voice.get(), &VoiceInput::recordingLimitReached, this, [this] {
        if (voiceHotkey)
            voiceHotkey->endHold();
    });
    controller =
        std::make_unique<MascotWindowController>(*core, *voice,
                                                 MascotDesktop{.screens = *screens,
                                                               .motion = *motion,
                                                               .pointer = PointerSource::system(),
                                                               .random = RandomSource::system(),
                                                               .revealer = *revealer,
                                                               .paths = paths});

    agent = std::make_unique<WorkspaceAgent>(config, WorkspaceAgentOptions{.paths = paths});
    agent->onExpression = [self](const QString& name) {
        if (!self)
            return;
        const std::optional<double> revert =
            name == u"working" ? std::nullopt : std::optional<double>(10);
        self->core->animator().setExpression(name, revert);
    };

    connectEngine();
    buildIsland();
    notifier = createNotifier();
    dialogs = std::make_unique<QtDialogService>();
    applyVoiceHotkey();
    buildMenu();
    statusItem = std::make_unique<StatusItem>(*notifier, *revealer);
    connect(statusItem.get(), &StatusItem::clicked, this, &AppShell::showMenu);
    statusItem->show();

    if (qEnvironmentVariableIsSet("KIROA_START_ISLAND"))
        islandMode->setOn(true);
    else
        controller->showMascot();
    lookForUpdate();
}

void AppShell::buildIsland() {
    island =
        std::make_unique<IslandWindowController>(*core, *voice,
                                                 IslandDesktop{.screens = *screens,
                                                               .pointer = PointerSource::system(),
                                                               .scheduler = Scheduler::system()},
                                                 *motion);
    islandMode = std::make_unique<IslandMode>(core->idleLife(), *controller, *island);
    connect(island.get(), &IslandWindowController::showMenuRequested, this,
            [this] { showMenu(QCursor::pos()); });
    ChatBubbleView& bubble = controller->bubbleView();
    bubble.setWindowAvailable(WindowButton::island, true);
    connect(&bubble, &ChatBubbleView::toggleIslandRequested, islandMode.get(), &IslandMode::setOn);
    connect(islandMode.get(), &IslandMode::changed, this, &AppShell::refreshMenu);
}

QCoro::Task<> AppShell::lookForUpdate() {
    QPointer<AppShell> self(this);
    std::optional<UpdateInfo> found = co_await checkForUpdate(
        config.gatewayBaseURL.value_or(QString()), QCoreApplication::applicationVersion());
    if (!self || !found)
        co_return;
    availableUpdate = std::move(found);
    statusItem->postUpdateNotification(*availableUpdate);
}

void AppShell::openConnections() {
    if (connectionsWindow) {
        // Edits left unsaved when the window was closed are dropped.
        if (!connectionsWindow->isVisible())
            connectionsEditor->load();
        connectionsWindow->show();
        connectionsWindow->raise();
        connectionsWindow->activateWindow();
        return;
    }
    connectionsEditor = std::make_unique<ConnectionsEditor>(*keyring, paths);
    QPointer<AppShell> self(this);
    connectionsEditor->onSaved = [self] {
        if (self)
            self->applyConnections();
    };
    connectionsWindow = std::make_unique<QWidget>();
    connectionsWindow->setObjectName(QStringLiteral("connectionsWindow"));
    connectionsWindow->setWindowTitle(QStringLiteral("Kiroa — 接続"));
    auto* layout = new QVBoxLayout(connectionsWindow.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ConnectionsPage(*connectionsEditor, connectionsWindow.get()));
    connectionsWindow->resize(520, 680);
    connectionsEditor->load();
    connectionsWindow->show();
    connectionsWindow->activateWindow();
}

QCoro::Task<> AppShell::applyConnections() {
    QPointer<AppShell> self(this);
    AppConfig fileConfig = AppConfig::load(paths);
    AppConfig resolved = co_await withKeyringCredentials(std::move(fileConfig), *keyring);
    if (!self || !core)
        co_return;
    config = resolved;
    ModelRouter::shared().configure(config);
    agent->setConfig(config);
    core->conversation().noteRoutingChanged();
    voice->noteRoutingChanged();
}

void AppShell::connectEngine() {
    QPointer<AppShell> self(this);
    connect(&controller->bubbleView(), &ChatBubbleView::showMenuRequested, this,
            [this] { showMenu(QCursor::pos()); });
    Conversation& conversation = core->conversation();
    connect(&conversation, &Conversation::openConnectionsRequested, this,
            &AppShell::openConnections);
    connect(&conversation, &Conversation::artifactReady, this, [this](const QString& path) {
        if (statusItem)
            statusItem->postArtifactNotification(path);
    });
    controller->hitView().onContextMenu = [self](QPoint at) {
        if (self)
            self->showMenu(at);
    };
}

void AppShell::applyVoiceHotkey() {
    if (!voiceHotkey) {
        QPointer<AppShell> self(this);
        voiceHotkey = std::make_unique<VoiceHotkeyBinding>(
            [self] {
                if (!self || !self->voice->available())
                    return;
                // The first words are said as the key goes down: the microphone opens before the
                // windows are drawn.
                self->voice->start();
                self->showChat();
            },
            [self] {
                if (self)
                    self->hotkeyReleased();
            },
            platformKeyEventSources());
    }
    voiceHotkey->apply(config.voiceHotkey);
}

void AppShell::hotkeyReleased() {
    transcribeAndSend(this, *voice);
}

void AppShell::showChat() {
    islandMode->showChat();
}

void AppShell::reopen() {
    if (islandMode && islandMode->isOn()) {
        islandMode->showChat();
        return;
    }
    if (!controller || controller->mascotVisible())
        return;
    controller->setMascotHidden(false);
    controller->bringToFront();
    refreshMenu();
}

void AppShell::toggleMascot() {
    if (islandMode->isOn()) {
        islandMode->setOn(false);
        return;
    }
    const bool visible = controller->mascotVisible();
    controller->setMascotHidden(visible);
    if (!visible)
        controller->bringToFront();
}

void AppShell::selectCharacter(const QString& id) {
    if (!writeCharacterChoice(id, config, paths))
        return;
    // The successor must not find this instance and hand its launch back to it.
    instance->close();
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            QCoreApplication::arguments().mid(1));
    quit();
}

void AppShell::resetChat() {
    if (core->conversation().messages().isEmpty()) {
        core->conversation().resetConversation();
        return;
    }
    const Alert alert{QStringLiteral("会話をクリアしますか？"),
                      QStringLiteral("今の会話は履歴に保存されます。新しい会話を始めます。"),
                      {QStringLiteral("クリア"), QStringLiteral("キャンセル")},
                      1};
    dialogs->ask(nullptr, alert, this, [this](int choice) {
        if (choice == 0)
            core->conversation().resetConversation();
    });
}

void AppShell::quit() {
    QCoreApplication::quit();
}

void AppShell::buildMenu() {
    menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("statusMenu"));
    connect(menu.get(), &QMenu::aboutToShow, this, &AppShell::refreshMenu);
    refreshMenu();
}

void AppShell::showMenu(QPoint at) {
    if (menu->isVisible())
        menu->close();
    menu->popup(at);
}

void AppShell::refreshMenu() {
    menu->clear();
    const bool sleeping = core->idleLife().isSleeping();
    QAction* header =
        menu->addAction(personaNameFor(config) + QStringLiteral(" — ") +
                        (sleeping                            ? QStringLiteral("すやすや")
                         : core->conversation().isThinking() ? QStringLiteral("かんがえちゅう")
                                                             : QStringLiteral("ごきげん")));
    header->setEnabled(false);
    menu->addAction(sleeping ? QStringLiteral("おこす") : QStringLiteral("おやすみ"), this, [this] {
        if (core->idleLife().isSleeping())
            core->idleLife().wakeUp();
        else if (!core->conversation().isThinking())
            core->idleLife().putToSleep();
    });
    menu->addSeparator();
    addCharacterMenu(*menu, config.characterID, MascotCharacter::available(),
                     [this](const QString& id) { selectCharacter(id); });
    menu->addAction(QStringLiteral("チャットを開く/閉じる"), this, [this] {
        // In island mode the request opens the island instead.
        if (!islandMode->isOn() && !controller->mascotVisible())
            controller->setMascotHidden(false);
        core->idleLife().toggleChat();
    });
    menu->addSeparator();
    menu->addAction(controller->mascotVisible() ? QStringLiteral("マスコットを隠す")
                                                : QStringLiteral("マスコットを表示する"),
                    this, &AppShell::toggleMascot);
    QAction* islandEntry = menu->addAction(QStringLiteral("アイランドモード"), this,
                                           [this] { islandMode->setOn(!islandMode->isOn()); });
    islandEntry->setObjectName(QStringLiteral("islandModeAction"));
    islandEntry->setCheckable(true);
    islandEntry->setChecked(islandMode->isOn());
    menu->addAction(QStringLiteral("接続…"), this, &AppShell::openConnections);
    menu->addAction(QStringLiteral("設定フォルダを開く"), this,
                    [this] { revealer->open(QUrl::fromLocalFile(paths.configDir())); });
    menu->addAction(QStringLiteral("会話をクリア"), this, &AppShell::resetChat);
    menu->addSeparator();
    menu->addAction(QStringLiteral("終了"), this, &AppShell::quit);
}

}  // namespace kiroa
