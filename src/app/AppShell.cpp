#include "app/AppShell.h"

#include "agent/WorkspaceAgent.h"
#include "app/CharacterMenu.h"
#include "app/CharacterSwitch.h"
#include "app/SingleInstance.h"
#include "app/StatusItem.h"
#include "app/WorkroomWindows.h"
#include "app/WaylandSession.h"
#include "connections/ConnectionCredentials.h"
#include "connections/ConnectionsEditor.h"
#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "conversation/MascotCore.h"
#include "history/ChatLogStore.h"
#include "llm/ModelRouter.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/MascotGeometry.h"
#include "mascot/MascotHitView.h"
#include "mascot/MascotWindowController.h"
#include "mascot/MascotWindows.h"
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
#include "platform/WindowMover.h"
#include "sprites/SpriteAnimator.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "update/UpdateCheck.h"
#include "voice/VoiceHotkeyBinding.h"
#include "voice/VoiceInput.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QTimer>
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
    workroom.reset();
    connectionsWindow.reset();
    voiceHotkey.reset();
    statusItem.reset();
    menu.reset();
    controller.reset();
}

bool AppShell::launch() {
    instance = std::make_unique<SingleInstance>(paths.configDir());
    if (instance->notifyRunning())
        return false;
    instance->listen();
    connect(instance.get(), &SingleInstance::reopenRequested, this, &AppShell::reopen);

    start(AppConfig::load(paths));
    return true;
}

void AppShell::start(AppConfig fileConfig) {
    QPointer<AppShell> self(this);
    // Her first frame needs only the file's settings and one sprite; the keyring, the agent, the
    // hotkey, the tray and the list of past chats follow once she is drawn.
    config = std::move(fileConfig);
    ModelRouter::shared().configure(config);
    screens = createScreenInfo();
    MascotCoreOptions coreOptions;
    const std::optional<ScreenGeometry> primary = screens->primaryScreen();
    const double side = config.mascotHeight;
    coreOptions.spritePixelSize =
        standingSpritePixels(QSizeF(side, side), primary ? primary->devicePixelRatio : 1);
    coreOptions.deferChatLogReload = true;
    core = std::make_unique<MascotCore>(MascotCharacter::find(config.characterID), config, paths,
                                        coreOptions);

    motion = createMotionPreference();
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
    controller->showMascot();
    keepMascotOnScreen();
}

QCoro::Task<> AppShell::finishStart() {
    if (agent)
        co_return;
    QPointer<AppShell> self(this);
    agent = std::make_unique<WorkspaceAgent>(config, WorkspaceAgentOptions{.paths = paths});
    agent->onExpression = [self](const QString& name) {
        if (!self)
            return;
        const std::optional<double> revert =
            name == u"working" ? std::nullopt : std::optional<double>(10);
        self->core->animator().setExpression(name, revert);
    };
    notifier = createNotifier();
    dialogs = std::make_unique<QtDialogService>();
    workroom =
        std::make_unique<WorkroomWindows>(core->conversation(), core->logStore(), *agent, *dialogs,
                                          *revealer, core->character().accent, [self] {
                                              if (!self)
                                                  return;
                                              self->showChat();
                                              self->controller->bringToFront();
                                          });
    connectWorkroom();
    voice->warmUp();
    applyVoiceHotkey();
    buildMenu();
    statusItem = std::make_unique<StatusItem>(*notifier, *revealer);
    connect(statusItem.get(), &StatusItem::clicked, this, &AppShell::showMenu);
    statusItem->show();
    core->logStore().reload();

    if (!keyring)
        keyring = createSecretStore();
    co_await applyConnections();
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
    if (!keyring)
        keyring = createSecretStore();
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
    if (agent)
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

void AppShell::connectWorkroom() {
    ChatBubbleView& bubble = controller->bubbleView();
    connect(&bubble, &ChatBubbleView::openHistoryRequested, workroom.get(),
            &WorkroomWindows::openHistory);
    connect(&bubble, &ChatBubbleView::openAgentRequested, workroom.get(),
            &WorkroomWindows::openAgent);
    bubble.setWindowAvailable(WindowButton::history, true);
    bubble.setWindowAvailable(WindowButton::agent, true);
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
    if (!controller->mascotVisible())
        controller->setMascotHidden(false);
    controller->bubbleState().setVisible(true);
}

void AppShell::reopen() {
    if (!controller || controller->mascotVisible())
        return;
    controller->setMascotHidden(false);
    controller->bringToFront();
    if (menu)
        refreshMenu();
}

void AppShell::toggleMascot() {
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
    if (!menu)
        return;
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
        if (!controller->mascotVisible())
            controller->setMascotHidden(false);
        core->idleLife().toggleChat();
    });
    menu->addSeparator();
    menu->addAction(controller->mascotVisible() ? QStringLiteral("マスコットを隠す")
                                                : QStringLiteral("マスコットを表示する"),
                    this, &AppShell::toggleMascot);
    menu->addAction(QStringLiteral("チャット履歴…"), workroom.get(), &WorkroomWindows::openHistory);
    menu->addAction(QStringLiteral("資料作成エージェント…"), workroom.get(),
                    &WorkroomWindows::openAgent);
    menu->addAction(QStringLiteral("接続…"), this, &AppShell::openConnections);
    menu->addAction(QStringLiteral("設定フォルダを開く"), this,
                    [this] { revealer->open(QUrl::fromLocalFile(paths.configDir())); });
    menu->addAction(QStringLiteral("会話をクリア"), this, &AppShell::resetChat);
    menu->addSeparator();
    menu->addAction(QStringLiteral("終了"), this, &AppShell::quit);
}

}  // namespace kiroa
