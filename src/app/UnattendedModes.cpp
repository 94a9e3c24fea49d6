/*
 * Runs the headless start modes. Each mode first fills the credentials the configuration file
 * leaves out from the keyring and reconfigures the shared ModelRouter with the result. It then
 * reads its task text from the environment, writes a marked block to standard error and exits the
 * event loop. Output goes out as UTF-8 bytes through stdio and is flushed at once, so it reaches
 * the stream before the application quits.
 */
#include "app/UnattendedModes.h"

#include "agent/WorkspaceAgent.h"
#include "connections/ConnectionCredentials.h"
#include "conversation/Conversation.h"
#include "history/ChatLogStore.h"
#include "llm/ModelRouter.h"
#include "platform/SecretStore.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <qcoro/qcorosignal.h>

#include <cstdio>
#include <memory>

namespace kiroa {
namespace {

void writeToStandardError(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // QByteArray reports its size as a signed count while fwrite takes size_t; the size is never
    // negative, so the cast keeps its value.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

bool environmentHas(const char* name) {
    // Unlike an emptiness check, this counts a variable set to nothing, such as KIROA_MODELS= on
    // the command line, as present.
    return qEnvironmentVariableIsSet(name);
}

void printRoutingTable() {
    QString lines;
    // One line per routing-table pair, so an empty table writes nothing at all.
    for (const auto& [label, description] : ModelRouter::shared().routingTable())
        lines += label + QStringLiteral(" -> ") + description + u'\n';
    writeToStandardError(lines);
}

namespace {

// Routes by `config` with the credentials the file leaves out taken from the keyring.
QCoro::Task<AppConfig> routeWithKeyringCredentials(AppConfig config) {
    // The store lives in the coroutine frame until the function returns, so it outlasts the
    // suspended lookup that uses it.
    const std::unique_ptr<SecretStore> keyring = createSecretStore();
    AppConfig resolved = co_await withKeyringCredentials(std::move(config), *keyring);
    // The router is configured before returning, so requests made after this step use the resolved
    // credentials.
    ModelRouter::shared().configure(resolved);
    co_return resolved;
}

}  // namespace

QCoro::Task<> runAgentTaskMode(WorkspaceAgent& agent) {
    AppConfig fileConfig = agent.config();
    AppConfig resolved = co_await routeWithKeyringCredentials(std::move(fileConfig));
    agent.setConfig(std::move(resolved));
    const QString folder = qEnvironmentVariable("KIROA_WORKSPACE");
    // An empty KIROA_WORKSPACE counts as unset, and the agent keeps its remembered workspace.
    if (!folder.isEmpty())
        agent.setWorkspace(folder);
    QString task = qEnvironmentVariable("KIROA_AGENT_TASK");
    const QString result = co_await agent.run(std::move(task));
    writeToStandardError(QStringLiteral("\n=== AGENT RESULT ===\n") + result + u'\n');
    QCoreApplication::exit(0);
}

QCoro::Task<> runChatTaskMode(Conversation& conversation, ChatLogStore& logStore) {
    AppConfig fileConfig = conversation.config();
    // The resolved configuration reaches only the shared router; the conversation's own config
    // stays as it was read from the file.
    co_await routeWithKeyringCredentials(std::move(fileConfig));
    // Queued, so the question is cancelled once the turn waits for its answer.
    QObject::connect(
        &conversation, &Conversation::pendingQuestionChanged, &conversation,
        [&conversation] {
            if (conversation.pendingQuestion())
                conversation.cancelQuestion();
        },
        Qt::QueuedConnection);
    conversation.send(qEnvironmentVariable("KIROA_CHAT_TASK"));
    // Waiting on turnEnded resumes only at the next emission, so a turn that is already over by
    // now must not be awaited.
    if (conversation.turnRunning())
        co_await qCoro(&conversation, &Conversation::turnEnded);
    // The exit code says whether the conversation was saved.
    logStore.flush();
    QString output = QStringLiteral("\n=== CHAT REPLY ===\n") +
                     conversation.lastReply().value_or(QString()) + u'\n';
    if (conversation.lastArtifact())
        output += QStringLiteral("ARTIFACT: ") + *conversation.lastArtifact() + u'\n';
    if (conversation.saveProblem())
        output += *conversation.saveProblem() + u'\n';
    writeToStandardError(output);
    QCoreApplication::exit(conversation.saveProblem() ? 1 : 0);
}

}  // namespace kiroa
