/*
 * Owns the history and agent windows. Each is built on its first request with a title, a Close
 * shortcut, a fixed starting size and a position centred on the primary screen, and is raised each
 * time it is opened. The history view reads through a ChatHistoryBrowser kept alongside it, and
 * opening a past session loads it into the shared conversation before calling showChat. The
 * snapshot methods build throwaway views on the stack instead, so the open windows are left
 * untouched.
 */
#include "app/WorkroomWindows.h"

#include "conversation/Conversation.h"
#include "history/ChatHistoryBrowser.h"
#include "mascot/WidgetSnapshot.h"
#include "panels/AgentPanelView.h"
#include "panels/ChatHistoryView.h"

#include <QDir>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QShortcut>

namespace kiroa {

namespace {

constexpr QSize historySize(680, 460);
constexpr QSize agentSize(660, 460);

void prepare(QWidget& window, const QString& title, QSize size) {
    window.setWindowTitle(title);
    // The shortcut is a child of the window, so it is deleted with it and, in its default window
    // context, fires only while that window is active.
    auto* close = new QShortcut(QKeySequence::Close, &window);
    QObject::connect(close, &QShortcut::activated, &window, &QWidget::close);
    window.resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - QPoint(size.width(), size.height()) / 2);
}

void present(QWidget& window) {
    window.show();
    // Clears only the minimized bit, so a window the user minimized comes back while a maximized
    // state is kept.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

}  // namespace

WorkroomWindows::WorkroomWindows(Conversation& conversation, ChatLogStore& logStore,
                                 WorkspaceAgent& agent, DialogService& dialogs,
                                 FileRevealer& revealer, QColor accent,
                                 std::function<void()> showChat, QObject* parent)
    : QObject(parent),
      conversation(conversation),
      logStore(logStore),
      agent(agent),
      dialogs(dialogs),
      revealer(revealer),
      accent(accent),
      showChat(std::move(showChat)) {}

WorkroomWindows::~WorkroomWindows() = default;

void WorkroomWindows::openHistory() {
    if (!history) {
        // The browser is created before the view that is given it. Members are destroyed in
        // reverse order, so the view goes before the browser.
        browser = std::make_unique<ChatHistoryBrowser>(logStore);
        history = std::make_unique<ChatHistoryView>(*browser, dialogs, revealer, accent);
        history->onOpen = [this](const ChatSession& session) {
            conversation.loadSession(session);
            if (showChat)
                showChat();
        };
        history->hasCurrentMessages = [this] { return !conversation.messages().isEmpty(); };
        prepare(*history, QStringLiteral("Kiroa — チャット履歴"), historySize);
    }
    // Runs on every open, not only the first, so sessions logged while the window was hidden show
    // up.
    browser->reload();
    present(*history);
}

void WorkroomWindows::openAgent() {
    if (!agentPanel) {
        agentPanel = std::make_unique<AgentPanelView>(agent, dialogs, revealer, accent);
        prepare(*agentPanel, QStringLiteral("Kiroa — 資料作成エージェント"), agentSize);
    }
    present(*agentPanel);
}

bool WorkroomWindows::renderAgentSnapshot(const QString& folder) {
    AgentPanelView view(agent, dialogs, revealer, accent);
    // A fresh view has no file list yet, so the list is read before drawing.
    view.model().refreshFiles();
    return writeWidgetSnapshot(view, agentSize,
                               QDir(folder).filePath(QStringLiteral("agent_panel.png")),
                               view.palette().color(QPalette::Window));
}

bool WorkroomWindows::renderHistorySnapshot(const QString& folder) {
    ChatHistoryBrowser pictured(logStore);
    // This browser exists only for the picture and reads the log folder once.
    pictured.reload();
    ChatHistoryView view(pictured, dialogs, revealer, accent);
    return writeWidgetSnapshot(view, historySize,
                               QDir(folder).filePath(QStringLiteral("chat_history.png")),
                               view.palette().color(QPalette::Window));
}

}  // namespace kiroa
