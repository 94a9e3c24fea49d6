#pragma once

#include <QColor>
#include <QObject>

#include <functional>
#include <memory>

namespace kiroa {

class AgentPanelView;
class ChatHistoryBrowser;
class ChatHistoryView;
class ChatLogStore;
class DialogService;
class FileRevealer;
class Conversation;
class WorkspaceAgent;

// The two ordinary windows beside the mascot: the chat history and the agent panel. Each is
// built the first time it is asked for, centred, and reused after it is closed.
class WorkroomWindows final : public QObject {
    Q_OBJECT

public:
    // `showChat` brings her forward with the chat open once a past conversation is loaded.
    WorkroomWindows(Conversation& conversation, ChatLogStore& logStore, WorkspaceAgent& agent,
                    DialogService& dialogs, FileRevealer& revealer, QColor accent,
                    std::function<void()> showChat, QObject* parent = nullptr);
    ~WorkroomWindows() override;
    Q_DISABLE_COPY_MOVE(WorkroomWindows)

    // Reads the log folder again and brings the history window to the front.
    void openHistory();
    void openAgent();

    // Fresh views, never the open windows, drawn at their window's size and scale 2 into
    // "agent_panel.png" and "chat_history.png" in `folder`. A failure writes nothing.
    bool renderAgentSnapshot(const QString& folder);
    bool renderHistorySnapshot(const QString& folder);

    ChatHistoryView* historyWindow() const { return history.get(); }
    AgentPanelView* agentWindow() const { return agentPanel.get(); }

private:
    Conversation& conversation;
    ChatLogStore& logStore;
    WorkspaceAgent& agent;
    DialogService& dialogs;
    FileRevealer& revealer;
    QColor accent;
    std::function<void()> showChat;
    std::unique_ptr<ChatHistoryBrowser> browser;
    std::unique_ptr<ChatHistoryView> history;
    std::unique_ptr<AgentPanelView> agentPanel;
};

}  // namespace kiroa
