/*
 * Runs the desktop application's start-up and lifetime. launch claims the single-instance channel
 * or hands the launch to a running instance, then start builds the engine, the mascot's windows
 * and the island from the file's settings and shows her. finishStart then builds the agent, the
 * workroom, the hotkey, the menu and the tray, merges keyring credentials and checks for updates;
 * it is triggered by her first frame, a two-second timer, or a zero-delay timer in screenshot and
 * island starts. Lambdas and coroutines hold a QPointer to the shell and stop when it has been
 * destroyed.
 */
#include "app/AppShell.h"

#include "agent/WorkspaceAgent.h"
#include "app/CharacterSwitch.h"
#include "app/IslandMode.h"
#include "app/MenuActions.h"
#include "app/SingleInstance.h"
#include "app/StatusItem.h"
#include "app/WaylandSession.h"
#include "app/WorkroomWindows.h"
#include "connections/ConnectionCredentials.h"
#include "connections/ConnectionsEditor.h"
#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "conversation/MascotCore.h"
#include "history/ChatLogStore.h"
#include "island/IslandView.h"
#include "island/IslandWindowController.h"
#include "llm/ModelRouter.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotGeometry.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotWindowController.h"
#include "mascot/MascotWindows.h"
#include "panels/ConnectionsPage.h"
#include "panels/DialogService.h"
#include "panels/MenuPanelController.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "platform/AudioRecorder.h"
#include "platform/FileRevealer.h"
#include "platform/KeyEventSource.h"
#include "platform/MotionPreference.h"
#include "platform/Notifier.h"
#include "platform/PointerMotionWatch.h"
#include "platform/ScreenInfo.h"
#include "platform/SecretStore.h"
#include "platform/WindowMover.h"
#include "sprites/SpriteAnimator.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"
#include "update/UpdateCheck.h"
#include "voice/VoiceHotkeyBinding.h"
#include "voice/VoiceInput.h"

#include <QApplication>
#include <QCursor>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QUrl>

namespace kiroa {

namespace {

// Runs detached: the QPointer lets it end quietly if the shell is destroyed while the
// transcription is awaited.
QCoro::Task<> transcribeAndSend(QPointer<AppShell> shell, VoiceInput& voice) {
    const std::optional<QString> text = co_await voice.stopAndTranscribe();
    // A missing or whitespace-only transcript sends nothing and does not open the chat.
    if (!shell || !text || text->trimmed().isEmpty())
        co_return;
    shell->showChat();
    shell->conversation()->send(*text);
}

}  // namespace

AppShell::AppShell(AppPaths paths, Mode mode, QObject* parent)
    : QObject(parent), paths(std::move(paths)), mode(mode) {}

Conversation* AppShell::conversation() const {
    // Null until start has built the core, so callers must check.
    return core ? &core->conversation() : nullptr;
}

AppShell::~AppShell() {
    // The hotkey and the windows call into the core; they go first.
    workroom.reset();
    voiceHotkey.reset();
    statusItem.reset();
    menuActions.reset();
    islandMode.reset();
    island.reset();
    // Members not reset above are destroyed after this body in reverse declaration order, so the
    // core outlives every object released here.
    controller.reset();
}

bool AppShell::launch() {
    instance = std::make_unique<SingleInstance>(paths.configDir());
    // When another instance answers it has been asked to come forward, and this process builds
    // nothing; otherwise listening starts so later launches reach this one as reopenRequested.
    if (instance->notifyRunning())
        return false;
    instance->listen();
    connect(instance.get(), &SingleInstance::reopenRequested, this, &AppShell::reopen);

    // Only the file and the environment are read here; keyring credentials are merged later by
    // applyConnections in finishStart.
    start(AppConfig::load(paths));
    return true;
}

void AppShell::start(AppConfig fileConfig) {
    QPointer<AppShell> self(this);
    // Her first frame needs only the file's settings and one sprite; the desktop bus, the keyring,
    // the agent, the hotkey, the tray and the list of past chats follow once she is drawn, the
    // bubble and the island when they first show.
    config = std::move(fileConfig);
    // Routing is set up before the core exists, from the file's settings alone.
    ModelRouter::shared().configure(config);
    screens = createScreenInfo();
    MascotCoreOptions coreOptions;
    const std::optional<ScreenGeometry> primary = screens->primaryScreen();
    const double side = config.mascotHeight;
    // The sprite is sized from a square of the configured height and the primary screen's pixel
    // ratio, with 1 used when no primary screen is reported.
    coreOptions.spritePixelSize =
        standingSpritePixels(QSizeF(side, side), primary ? primary->devicePixelRatio : 1);
    // The chat log is loaded later, by the reload in finishStart.
    coreOptions.deferChatLogReload = true;
    core = std::make_unique<MascotCore>(MascotCharacter::find(config.characterID), config, paths,
                                        coreOptions);

    motion = std::make_unique<DeferredMotionPreference>();
    revealer = createFileRevealer();
    mover = createWindowMover();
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
                                                               .paths = paths,
                                                               .mover = mover.get()});
    connectEngine();
    // finish can fire more than once (first frame, the timer, a zero-delay timer); finishStart
    // returns at once when the agent exists, so only the first call builds anything.
    const auto finish = [self] {
        if (self)
            self->finishStart();
    };
    controller->hitView().onFirstFrame = finish;
    // A window the display never draws (no screen shows it) must not hold back the tray.
    QTimer::singleShot(std::chrono::seconds(2), this, finish);
    // The window manager of a Wayland compositor may place an ordinary X window where it likes
    // and ignore later moves (weston does); unmanaged, she stands and walks exactly where she is
    // put. Her bubble, which takes the keyboard, stays managed.
    if (runningOnXWayland())
        controller->mascotWindow().setWindowFlag(Qt::X11BypassWindowManagerHint);
    // The island is built before choosing which surface to show, because the island start path
    // needs islandMode.
    buildIsland();
    if (mode == Mode::screenshot) {
        controller->showMascot();
        QTimer::singleShot(0, this, finish);
    } else if (qEnvironmentVariableIsSet("KIROA_START_ISLAND")) {
        // The mascot is never drawn: the rest of the start follows the island at once.
        islandMode->setOn(true);
        QTimer::singleShot(0, this, finish);
    } else {
        controller->showMascot();
    }
    // The screen watches are installed in every start mode, island starts included.
    keepMascotOnScreen();
}

QCoro::Task<> AppShell::finishStart() {
    // The agent is the first thing built, before any await, so it marks that this start has
    // already run.
    if (agent)
        co_return;
    QPointer<AppShell> self(this);
    agent = std::make_unique<WorkspaceAgent>(config, WorkspaceAgentOptions{.paths = paths});
    agent->onExpression = [self](const QString& name) {
        if (!self)
            return;
        // "working" gets no revert value and stays until replaced; every other expression is
        // passed a revert value of 10.
        const std::optional<double> revert =
            name == u"working" ? std::nullopt : std::optional<double>(10);
        self->core->animator().setExpression(name, revert);
    };
    motion->follow(createMotionPreference());
    notifier = createNotifier();
    dialogs = std::make_unique<QtDialogService>();
    // The callback checks the QPointer because the workroom may call it after the shell is gone.
    workroom =
        std::make_unique<WorkroomWindows>(core->conversation(), core->logStore(), *agent, *dialogs,
                                          *revealer, core->character().accent, [self] {
                                              if (!self)
                                                  return;
                                              self->showChat();
                                              self->controller->bringToFront();
                                          });
    connectWorkroom();
    // The audio server keeps files in the home folder, which pictures of her must not touch.
    if (mode != Mode::screenshot)
        voice->warmUp();
    // Runs before buildMenu, so on this first pass the menu refresh inside it is skipped.
    applyVoiceHotkey();
    buildMenu();
    statusItem = std::make_unique<StatusItem>(*notifier, *revealer);
    connect(statusItem.get(), &StatusItem::clicked, this,
            [this](const QRect& icon) { menuActions->panel().toggleAtIcon(icon); });
    statusItem->show();
    // The reload that start deferred through deferChatLogReload.
    core->logStore().reload();
    // started fires before the keyring and the update check; in screenshot mode the start ends
    // here.
    emit started();
    if (mode == Mode::screenshot)
        co_return;

    // The keyring may already exist if the connections page was opened first, so it is created
    // only once.
    if (!keyring)
        keyring = createSecretStore();
    co_await applyConnections();
    // The shell may have been destroyed while credentials were read, so it is checked before the
    // update check.
    if (self)
        lookForUpdate();
}

void AppShell::keepMascotOnScreen() {
    // Queued: a screen being removed is still listed while its removal is announced.
    const auto check = [this] { controller->keepOnScreen(); };
    const auto watch = [this, check](QScreen* screen) {
        connect(screen, &QScreen::availableGeometryChanged, this, check, Qt::QueuedConnection);
    };
    for (QScreen* screen : QGuiApplication::screens())
        watch(screen);
    connect(qApp, &QGuiApplication::screenAdded, this, watch);
    connect(qApp, &QGuiApplication::screenRemoved, this, check, Qt::QueuedConnection);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, check, Qt::QueuedConnection);
}

void AppShell::buildIsland() {
    pointerMotion = createPointerMotionWatch();
    island = std::make_unique<IslandWindowController>(
        *core, *voice,
        IslandDesktop{.screens = *screens,
                      .pointer = PointerSource::system(),
                      .scheduler = Scheduler::system(),
                      .pointerMotion = pointerMotion.get()},
        *motion);
    islandMode = std::make_unique<IslandMode>(core->idleLife(), *controller, *island);
    connect(island.get(), &IslandWindowController::showMenuRequested, this, [this] {
        if (menuActions)
            menuActions->panel().showAtPointer(QCursor::pos());
    });
    controller->whenBubbleBuilt(this, [this](ChatBubbleView& bubble) {
        bubble.setWindowAvailable(WindowButton::island, true);
        connect(&bubble, &ChatBubbleView::toggleIslandRequested, islandMode.get(),
                &IslandMode::setOn);
    });
    connect(islandMode.get(), &IslandMode::changed, this, [this] {
        if (menuActions)
            menuActions->setIslandMode(islandMode->isOn());
    });
}

QCoro::Task<> AppShell::lookForUpdate() {
    QPointer<AppShell> self(this);
    // An empty string is passed when no gateway URL is configured.
    std::optional<UpdateInfo> found = co_await checkForUpdate(
        config.gatewayBaseURL.value_or(QString()), QCoreApplication::applicationVersion());
    // When the shell is gone or no update was found, nothing is recorded or shown.
    if (!self || !found)
        co_return;
    availableUpdate = std::move(found);
    menuActions->setUpdateVersion(availableUpdate->version);
    statusItem->postUpdateNotification(*availableUpdate);
}

QWidget* AppShell::connectionsPage() {
    if (!keyring)
        keyring = createSecretStore();
    // One editor is shared by every page; saving through it rereads the connections via
    // applyConnections.
    if (!connectionsEditor) {
        connectionsEditor = std::make_unique<ConnectionsEditor>(*keyring, paths);
        QPointer<AppShell> self(this);
        connectionsEditor->onSaved = [self] {
            if (self)
                self->applyConnections();
        };
    }
    // A page opens on what is saved: edits left in a closed window are dropped.
    connectionsEditor->load();
    // A new page object is returned on each call, all over the same editor.
    return new ConnectionsPage(*connectionsEditor);
}

QCoro::Task<> AppShell::applyConnections() {
    QPointer<AppShell> self(this);
    // The file is read again so saved changes are seen, then keyring credentials are merged over
    // it.
    AppConfig fileConfig = AppConfig::load(paths);
    AppConfig resolved = co_await withKeyringCredentials(std::move(fileConfig), *keyring);
    // The shell may be gone after the await; without a core there is nothing to reroute.
    if (!self || !core)
        co_return;
    // The whole resolved configuration replaces the shell's copy, which the menu reads through its
    // config callback.
    config = resolved;
    ModelRouter::shared().configure(config);
    if (agent)
        agent->setConfig(config);
    // The conversation and the voice input are told only after the router holds the new settings.
    core->conversation().noteRoutingChanged();
    voice->noteRoutingChanged();
}

void AppShell::connectEngine() {
    connect(&core->conversation(), &Conversation::artifactReady, this, [this](const QString& path) {
        // Notifications are dropped while the tray does not exist yet, that is, before
        // finishStart.
        if (statusItem)
            statusItem->postArtifactNotification(path);
    });
}

void AppShell::connectWorkroom() {
    // The bubble is built lazily; this wiring runs whenever it appears.
    controller->whenBubbleBuilt(this, [this](ChatBubbleView& bubble) {
        connect(&bubble, &ChatBubbleView::openHistoryRequested, workroom.get(),
                &WorkroomWindows::openHistory);
        connect(&bubble, &ChatBubbleView::openAgentRequested, workroom.get(),
                &WorkroomWindows::openAgent);
        bubble.setWindowAvailable(WindowButton::history, true);
        bubble.setWindowAvailable(WindowButton::agent, true);
    });
    connect(island.get(), &IslandWindowController::openAgentRequested, workroom.get(),
            &WorkroomWindows::openAgent);
    island->setAgentAvailable(true);
}

void AppShell::applyVoiceHotkey() {
    // The binding is built once; later calls only apply the currently configured hotkey to it.
    if (!voiceHotkey) {
        QPointer<AppShell> self(this);
        voiceHotkey = std::make_unique<VoiceHotkeyBinding>(
            [self] {
                // The press does nothing when voice input reports itself unavailable.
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
    if (menuActions)
        menuActions->refresh();
}

void AppShell::hotkeyReleased() {
    // The returned task is not awaited; the transcription runs on by itself.
    transcribeAndSend(this, *voice);
}

void AppShell::showChat() {
    // islandMode is used unchecked, so buildIsland must have run first.
    islandMode->showChat();
}

void AppShell::reopen() {
    // In island mode a second launch opens the island's chat instead of the mascot.
    if (islandMode && islandMode->isOn()) {
        islandMode->showChat();
        return;
    }
    // A visible mascot is left as it is.
    if (!controller || controller->mascotVisible())
        return;
    controller->setMascotHidden(false);
    controller->bringToFront();
    if (menuActions)
        menuActions->refresh();
}

void AppShell::toggleMascot() {
    // In island mode the toggle leaves island mode instead of hiding the mascot.
    if (islandMode->isOn()) {
        islandMode->setOn(false);
        return;
    }
    const bool visible = controller->mascotVisible();
    // Hides her when visible; when hidden, shows and raises her.
    controller->setMascotHidden(visible);
    if (!visible)
        controller->bringToFront();
}

void AppShell::selectCharacter(const QString& id) {
    // When the choice is not written, the process keeps running unchanged.
    if (!writeCharacterChoice(id, config, paths))
        return;
    relaunch();
}

void AppShell::relaunch() {
    // The successor must not find this instance and hand its launch back to it.
    instance->close();
    // The successor gets the same arguments without the program path.
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            QCoreApplication::arguments().mid(1));
    quit();
}

void AppShell::resetChat() {
    // An empty conversation is reset without asking.
    if (core->conversation().messages().isEmpty()) {
        core->conversation().resetConversation();
        return;
    }
    const Alert alert{QStringLiteral("会話をクリアしますか？"),
                      QStringLiteral("今の会話は履歴に保存されます。新しい会話を始めます。"),
                      {QStringLiteral("クリア"), QStringLiteral("キャンセル")},
                      1};
    dialogs->ask(nullptr, alert, this, [this](int choice) {
        // Only the first button, clearing, resets; cancelling or any other answer keeps the
        // conversation.
        if (choice == 0)
            core->conversation().resetConversation();
    });
}

void AppShell::quit() {
    QCoreApplication::quit();
}

void AppShell::buildMenu() {
    QPointer<AppShell> self(this);
    menuActions = std::make_unique<MenuActions>(MenuTargets{
        .core = *core,
        .windows = *controller,
        .persona = core->personaStore(),
        .dialogs = *dialogs,
        .revealer = *revealer,
        .screens = *screens,
        .paths = paths,
        .character = core->character(),
        .config = [self]() -> const AppConfig& { return self->config; },
        .hotkeyLabel = [self]() -> std::optional<QString> {
            if (!self || !self->voiceHotkey || !self->voiceHotkey->monitor())
                return std::nullopt;
            return self->voiceHotkey->monitor()->hotkey().label;
        },
        .globalHotkey = globalKeyListeningAvailable(),
        .connectionsPage = [self]() -> QWidget* {
            // Once the shell is gone the menu gets no connections page.
            return self ? self->connectionsPage() : nullptr;
        },
    });
    MenuActions* actions = menuActions.get();
    connect(actions, &MenuActions::selectCharacterRequested, this, &AppShell::selectCharacter);
    connect(actions, &MenuActions::resetChatRequested, this, &AppShell::resetChat);
    connect(actions, &MenuActions::toggleMascotRequested, this, &AppShell::toggleMascot);
    connect(actions, &MenuActions::quitRequested, this, &AppShell::quit);
    connect(actions, &MenuActions::restartRequested, this, &AppShell::relaunch);
    connect(actions, &MenuActions::openHistoryRequested, workroom.get(),
            &WorkroomWindows::openHistory);
    connect(actions, &MenuActions::openAgentRequested, workroom.get(), &WorkroomWindows::openAgent);
    connect(actions, &MenuActions::toggleIslandRequested, islandMode.get(),
            [this] { islandMode->setOn(!islandMode->isOn()); });
    actions->setAvailable(true, true, true);
    actions->setIslandMode(islandMode->isOn());
    connect(actions, &MenuActions::openUpdateRequested, this, [this] {
        if (availableUpdate)
            revealer->open(availableUpdate->url);
    });
    connect(actions, &MenuActions::settingsSaved, this, [this] {
        // The hotkey takes effect at once; the other settings at the next start.
        config.voiceHotkey = AppConfig::load(paths).voiceHotkey;
        applyVoiceHotkey();
    });
}

}  // namespace kiroa
