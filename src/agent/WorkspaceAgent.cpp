/*
 * Runs a model-driven task inside a chosen workspace folder. WorkspaceAgent::run checks its
 * preconditions, creates a fresh cancellation token and sets the running state, then hands control
 * to a Run. The Run first asks the light model for a plan and then loops through rounds against
 * the heavy model using the agent's tools. A round's reply either carries tool calls, which
 * runToolCalls executes and appends to the messages, or a final text; once a write has been
 * attempted, one review request is sent before a final text is accepted. Most endings pass through
 * endRun, which logs, sets the mood, stores the summary and clears the run state.
 */
#include "agent/WorkspaceAgent.h"

#include "agent/AgentMessages.h"
#include "agent/AgentPrompts.h"
#include "agent/AgentTools.h"
#include "agent/ToolCalls.h"
#include "agent/ToolRegistry.h"
#include "llm/ClientErrors.h"
#include "persona/MascotCharacter.h"
#include "support/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>

namespace kiroa {
namespace {

const QString workspaceKey = QStringLiteral("KiroaWorkspacePath");
const QString stopText = QStringLiteral("（停止しました）");
// Retries after the first attempt, so a round is sent at most three times.
constexpr int maxRetries = 2;

}  // namespace

// One task from the plan to its ending. Lives in the frame of `run`; holds the agent weakly and
// checks it after every suspension, so an agent destroyed meanwhile is never touched.
class WorkspaceAgent::Run final {
public:
    // Copies everything the run needs from the owner at the start, so later steps read their own
    // fields instead of the agent. Dereferencing currentWorkspace relies on run having checked
    // that it is set.
    Run(WorkspaceAgent& owner, QString task)
        : agent(&owner),
          task(std::move(task)),
          workspace(*owner.currentWorkspace),
          personaName(personaNameFor(owner.appConfig)),
          client(owner.client),
          retryWait(owner.options.retryWait),
          cancellation(owner.runCancellation),
          allowLocalFetch(owner.appConfig.allowLocalFetch),
          tools(AgentTools::rootFor(workspace)) {}

    QCoro::Task<QString> perform();

private:
    // A message means the round can continue; a failure alone means an error ending; neither means
    // the run was stopped.
    struct RoundReply {
        std::optional<QJsonObject> message;
        std::optional<QString> failure;  // absent with no message: stopped
    };

    // QPointer becomes null once the agent is destroyed, and destroying is set first thing in the
    // destructor, so alive() is already false while teardown runs.
    bool alive() const { return agent && !agent->destroying; }
    bool cancelled() const { return cancellation->isCancelled(); }
    ToolContext toolContext() const;
    ToolCallHooks toolHooks();
    QCoro::Task<std::optional<QStringList>> requestPlan();
    QCoro::Task<RoundReply> requestRound();
    // Stopping ends the run with the stop text, the troubled mood and an error log entry.
    QString stop() { return finish(stopText, QStringLiteral("troubled")); }
    QString finish(const QString& text, const std::optional<QString>& mood,
                   AgentLogEntry::Kind kind = AgentLogEntry::Kind::error) {
        agent->endRun(text, kind, mood);
        return text;
    }

    QPointer<WorkspaceAgent> agent;
    const QString task;
    const QString workspace;
    const QString personaName;
    const OpenAIClient client;
    const RetryWait retryWait;
    const CancellationTokenPtr cancellation;
    const bool allowLocalFetch;
    const AgentTools tools;
    QJsonArray messages;
    // Set by the tool hook whenever write_file is called, whether or not the write succeeded.
    bool wroteFile = false;
    // Ensures the review request is appended at most once per run.
    bool reviewed = false;
};

QCoro::Task<QString> WorkspaceAgent::Run::perform() {
    const std::optional<QStringList> plan = co_await requestPlan();
    // With the agent gone, only the text is returned; endRun is not called.
    if (!alive())
        co_return stopText;
    // With no plan (the request failed or the reply gave none), nothing is logged, and the system
    // prompt is built without steps.
    if (plan)
        agent->appendLog(AgentLogEntry::Kind::plan, numberedSteps(*plan));
    // A cancellation during planning finishes the run with no mood change.
    if (cancelled())
        co_return finish(stopText, std::nullopt);

    messages = QJsonArray{
        textMessage(QStringLiteral("system"), agentSystemPrompt(personaName, plan)),
        textMessage(QStringLiteral("user"), QStringLiteral("ワークスペース: ") + workspace +
                                                QStringLiteral("\n\n依頼: ") + task),
    };
    for (int round = 1; round <= maxRounds; ++round) {
        if (cancelled())
            co_return stop();
        agent->setProgressText(QStringLiteral("ラウンド %1/%2").arg(round).arg(maxRounds));
        // The message list is compacted before every request, including the first.
        compactMessages(messages);

        const RoundReply reply = co_await requestRound();
        if (!alive())
            co_return stopText;
        // A failure that arrives after cancellation counts as a stop, not an error.
        if (reply.failure && !cancelled()) {
            co_return finish(QStringLiteral("（エラー: ") + *reply.failure + u'）',
                             QStringLiteral("troubled"));
        }
        if (!reply.message || cancelled())
            co_return stop();
        messages.append(*reply.message);

        const QJsonValue content = reply.message->value(u"content");
        // A reply with tool calls is always followed by another round unless the run ends here.
        if (std::optional<QList<AgentToolCall>> calls = toolCallsOf(*reply.message)) {
            if (!content.toString().isEmpty())
                agent->appendLog(AgentLogEntry::Kind::thought, content.toString());
            const ToolCallsEnd end =
                co_await runToolCalls(std::move(*calls), toolContext(), toolHooks(), messages,
                                      QStringLiteral("…（省略）"));
            // Abandoned means the agent is gone, so nothing is logged and endRun is not called.
            if (end == ToolCallsEnd::abandoned)
                co_return stopText;
            if (end == ToolCallsEnd::cancelled)
                co_return stop();
            // If the last round still ends in tool calls, a round-limit summary ends the run
            // instead of another request.
            if (round == maxRounds)
                co_return finish(roundLimitSummary(wroteFile), QStringLiteral("troubled"));
            continue;
        }
        // For example, after a write, a final reply in round 3 adds the review request, and round
        // 4 must give the answer. A final reply in the last round is accepted without review.
        if (wroteFile && !reviewed && round < maxRounds) {
            messages.append(textMessage(QStringLiteral("user"), reviewRequest()));
            reviewed = true;
            continue;
        }
        // Non-string content, such as null, is replaced by a fixed completion text.
        const QString finalText =
            content.isString() ? content.toString() : QStringLiteral("完了しました");
        co_return finish(finalText, QStringLiteral("happy"), AgentLogEntry::Kind::final);
    }
    co_return stop();  // not reached: the last round always ends the run
}

ToolContext WorkspaceAgent::Run::toolContext() const {
    // No askUser is set, so ask_user answers as an unknown tool during agent runs.
    return ToolContext{
        .files = tools,
        .client = client,
        .cancellation = cancellation,
        .allowLocalFetch = allowLocalFetch,
    };
}

// Each call is logged; asking for a write, even a failed one, earns the task a review.
ToolCallHooks WorkspaceAgent::Run::toolHooks() {
    // The lambdas capture this; the Run stays in run's frame for the whole runToolCalls await, so
    // the pointer remains valid while the hooks are called.
    return ToolCallHooks{
        .abandoned = [this] { return !alive(); },
        .finished =
            [this](const AgentToolCall& call, const ToolEntry*, const ToolOutcome& outcome) {
                if (call.name == u"write_file")
                    wroteFile = true;
                agent->appendLog(AgentLogEntry::Kind::tool, outcome.summary);
            },
    };
}

QCoro::Task<std::optional<QStringList>> WorkspaceAgent::Run::requestPlan() {
    // The plan uses the light role and sends only the task, with no tools.
    OpenAIClient::ChatRequest request{
        .messages = QJsonArray{textMessage(QStringLiteral("user"), planRequest(task))},
        .role = ModelRole::light,
    };
    try {
        const QJsonObject reply = co_await client.chat(std::move(request), cancellation);
        co_return parsePlan(reply);
    } catch (const ClientError&) {
        co_return std::nullopt;
    }
}

// The round's request, sent up to three times when it fails transiently, after waits of 1 and
// 4 seconds.
QCoro::Task<WorkspaceAgent::Run::RoundReply> WorkspaceAgent::Run::requestRound() {
    // Attempts are numbered 0, 1 and 2; the loop only ever leaves through a co_return.
    for (int attempt = 0;; ++attempt) {
        if (cancelled())
            co_return RoundReply{};
        // The tools are filtered again on each attempt, so a role that becomes unavailable between
        // attempts drops its tool.
        OpenAIClient::ChatRequest request{
            .messages = messages,
            .tools = offeredTools(agentToolDefinitions()),
            .role = ModelRole::heavy,
            .parallelToolCalls = true,
        };
        std::optional<QString> failure;
        bool retry = false;
        try {
            QJsonObject message = co_await client.chat(std::move(request), cancellation);
            co_return RoundReply{std::move(message), std::nullopt};
        } catch (const ClientError& error) {
            // A cancellation error is reported as stopped, never as a failure.
            if (isCancellation(error))
                co_return RoundReply{};
            failure = error.description();
            // Only transient errors with retries left are retried: attempts 0 and 1 may retry,
            // attempt 2 never does.
            retry = attempt < maxRetries && isTransient(error);
        }
        if (!alive() || cancelled())
            co_return RoundReply{};
        if (!retry)
            co_return RoundReply{std::nullopt, failure};

        // Waits 1 second before the second attempt and 4 seconds before the third.
        const int seconds = attempt == 0 ? 1 : 4;
        // The log counts retries against maxRetries, for example 1/2 and then 2/2.
        agent->appendLog(AgentLogEntry::Kind::thought,
                         QStringLiteral("（通信エラー、%1秒後に再試行 %2/%3）")
                             .arg(seconds)
                             .arg(attempt + 1)
                             .arg(maxRetries));
        std::chrono::milliseconds wait = std::chrono::seconds(seconds);
        // A false result from retryWait ends the round as stopped.
        const bool waited = co_await retryWait(wait, cancellation);
        if (!waited || !alive())
            co_return RoundReply{};
    }
}

WorkspaceAgent::WorkspaceAgent(AppConfig config, WorkspaceAgentOptions agentOptions,
                               QObject* parent)
    : QObject(parent),
      appConfig(std::move(config)),
      options(std::move(agentOptions)),
      client(options.timeouts) {
    // The stored path is restored only if it still exists; otherwise no workspace is set, and run
    // refuses to start.
    const QString stored = openUserDefaults(options.paths)->value(workspaceKey).toString();
    if (!stored.isEmpty() && QFileInfo::exists(stored))
        currentWorkspace = stored;
}

WorkspaceAgent::~WorkspaceAgent() {
    // Set before cancelling, so a suspended Run sees alive() as false as soon as it resumes.
    destroying = true;
    if (runCancellation)
        runCancellation->cancel();
}

void WorkspaceAgent::setWorkspace(const QString& folder) {
    // A relative folder is resolved against the process's current directory before being stored
    // and persisted.
    const QString path = QDir(folder).absolutePath();
    currentWorkspace = path;
    openUserDefaults(options.paths)->setValue(workspaceKey, path);
    emit workspaceChanged();
    appendLog(AgentLogEntry::Kind::thought, QStringLiteral("ワークスペース: ") + path);
}

QCoro::Task<QString> WorkspaceAgent::run(QString task) {
    // A second run during a run returns an empty string at once, with nothing logged.
    if (running)
        co_return QString();
    if (!currentWorkspace) {
        appendLog(AgentLogEntry::Kind::error, QStringLiteral("先にワークスペースを選んでね"));
        co_return QString();
    }
    if (!appConfig.hasCredentials()) {
        appendLog(AgentLogEntry::Kind::error,
                  OpenAIError::noAPIKey(appConfig.fileProblem).description());
        co_return QString();
    }

    // Each run gets a new token, which the Run copies; cancel() and the destructor act on this
    // one.
    runCancellation = makeCancellationToken();
    setRunning(true);
    setLastSummary(std::nullopt);
    setProgressText(QStringLiteral("計画中…"));
    express(QStringLiteral("working"));
    appendLog(AgentLogEntry::Kind::user, task);

    // The Run lives in this coroutine frame until perform completes.
    Run taskRun(*this, std::move(task));
    co_return co_await taskRun.perform();
}

void WorkspaceAgent::cancel() {
    // With no run in progress the token is null and cancel does nothing.
    if (runCancellation)
        runCancellation->cancel();
}

void WorkspaceAgent::appendLog(AgentLogEntry::Kind kind, const QString& text) {
    // Each entry gets a new UUID, so entries with identical text can still be told apart.
    entries.append(AgentLogEntry{QUuid::createUuid(), kind, text});
    emit logChanged();
}

void WorkspaceAgent::express(const QString& expression) {
    if (onExpression)
        onExpression(expression);
}

void WorkspaceAgent::setProgressText(std::optional<QString> text) {
    progress = std::move(text);
    emit progressTextChanged();
}

void WorkspaceAgent::setRunning(bool value) {
    running = value;
    emit isRunningChanged();
}

void WorkspaceAgent::setLastSummary(std::optional<QString> text) {
    summary = std::move(text);
    emit lastSummaryChanged();
}

void WorkspaceAgent::endRun(const QString& text, AgentLogEntry::Kind kind,
                            const std::optional<QString>& mood) {
    appendLog(kind, text);
    if (mood)
        express(*mood);
    setLastSummary(text);
    setRunning(false);
    setProgressText(std::nullopt);
    // Dropping the token makes a later cancel() do nothing until the next run creates a new one.
    runCancellation.reset();
}

}  // namespace kiroa
