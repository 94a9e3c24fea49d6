#pragma once

#include "agent/AgentLogEntry.h"
#include "agent/AgentRetry.h"
#include "config/AppConfig.h"
#include "llm/CancellationToken.h"
#include "llm/OpenAIClient.h"
#include "support/AppPaths.h"

#include <QList>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kiroa {

struct WorkspaceAgentOptions {
    // Where the chosen workspace is remembered.
    AppPaths paths = AppPaths::forCurrentUser();
    OpenAITimeouts timeouts{};
    // How the agent waits before retrying a failed request.
    RetryWait retryWait = waitUnlessCancelled;
};

// Carries out one written request at a time inside the workspace folder: asks the light model
// for a plan, then lets the heavy model call the agent tools for up to 24 rounds, retrying
// transient failures, shrinking old tool results and asking once for a review of what it wrote.
// All state lives on the main thread; every change is announced by its signal.
class WorkspaceAgent final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)

public:
    static constexpr int maxRounds = 24;

    explicit WorkspaceAgent(AppConfig config, WorkspaceAgentOptions options = {},
                            QObject* parent = nullptr);
    // A running task is stopped; it no longer touches the agent.
    ~WorkspaceAgent() override;
    Q_DISABLE_COPY_MOVE(WorkspaceAgent)

    const std::optional<QString>& workspace() const { return currentWorkspace; }
    // Every entry since construction, across tasks.
    const QList<AgentLogEntry>& log() const { return entries; }
    bool isRunning() const { return running; }
    // How the last task ended: the final report, or the limit, stop or error text.
    const std::optional<QString>& lastSummary() const { return summary; }
    // "計画中…" or "ラウンド n/24" while running.
    const std::optional<QString>& progressText() const { return progress; }
    const AppConfig& config() const { return appConfig; }
    // The configuration read again (the connections were saved).
    void setConfig(AppConfig config) { appConfig = std::move(config); }

    // Told the expression the mascot should show: "working", "happy" or "troubled".
    std::function<void(const QString& expression)> onExpression;

    // Works in `folder` from now on and remembers it for later launches.
    void setWorkspace(const QString& folder);
    // Runs `task` and gives its summary; empty when a task is running already or the run could
    // not start (no workspace, no credential: the reason is logged).
    QCoro::Task<QString> run(QString task);
    // Stops the running task at its next check point; a request in flight is aborted.
    void cancel();
    // Adds one entry to the log (the runs write theirs; the screenshot mode its sample).
    void appendLog(AgentLogEntry::Kind kind, const QString& text);

signals:
    void workspaceChanged();
    void logChanged();
    void isRunningChanged();
    void lastSummaryChanged();
    void progressTextChanged();

private:
    class Run;

    void express(const QString& expression);
    void setProgressText(std::optional<QString> text);
    void setRunning(bool value);
    void setLastSummary(std::optional<QString> text);
    // Logs the ending, tells the mascot, and returns to idle with `text` as the summary.
    void endRun(const QString& text, AgentLogEntry::Kind kind, const std::optional<QString>& mood);

    AppConfig appConfig;
    WorkspaceAgentOptions options;
    OpenAIClient client;
    std::optional<QString> currentWorkspace;
    QList<AgentLogEntry> entries;
    bool running = false;
    std::optional<QString> summary;
    std::optional<QString> progress;
    // Present while a task runs; cancelling it stops the task.
    CancellationTokenPtr runCancellation;
    bool destroying = false;
};

}  // namespace kiroa
