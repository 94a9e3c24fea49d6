#pragma once

#include "agent/AgentPanelModel.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QListWidget;
class QPropertyAnimation;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kiroa {

class DialogService;
class FileRevealer;
class TaskInput;
class WorkspaceAgent;

// The workspace agent's window: the workspace folder at the top, the agent's log on the left
// and the workspace's files on the right, the progress, a hint without a workspace and the
// request field with 実行 and 停止 at the bottom. It shows the agent's state and hands it
// requests; the folder chooser goes through the dialog service.
class AgentPanelView final : public QWidget {
    Q_OBJECT

public:
    AgentPanelView(WorkspaceAgent& agent, DialogService& dialogs, FileRevealer& revealer,
                   QColor accent, QWidget* parent = nullptr);

    AgentPanelModel& model() { return panel; }
    void chooseFolder();
    // Starts the typed request when it can start; otherwise the field keeps its text.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildLog();
    QWidget* buildFiles();
    QWidget* buildBottom();
    void updateWorkspace();
    void updateLog();
    void updateFiles();
    void updateRunState();
    void slideToEnd();

    WorkspaceAgent& agent;
    AgentPanelModel panel;
    DialogService& dialogs;
    FileRevealer& revealer;
    QColor accent;
    QLabel* workspaceName = nullptr;
    QToolButton* openWorkspace = nullptr;
    QScrollArea* logArea = nullptr;
    QVBoxLayout* logRows = nullptr;
    QLabel* emptyLog = nullptr;
    // How many log entries have rows.
    qsizetype shownEntries = 0;
    QPropertyAnimation* slide = nullptr;
    // The log grew and the slide to its end has not arrived yet.
    bool followEnd = false;
    QStackedWidget* filePages = nullptr;
    QListWidget* fileList = nullptr;
    QWidget* progressRow = nullptr;
    QLabel* progress = nullptr;
    QWidget* hintRow = nullptr;
    TaskInput* input = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* stopButton = nullptr;
};

}  // namespace kiroa
