// How a chat turn runs the model's tool calls: rooted at the output folder, with the user
// answering ask_user, and with the turn's activity lines and artifact following the calls.
#include "conversation/Conversation.h"

#include "agent/ToolCalls.h"

#include <QPointer>

namespace kiroa {

ToolContext Conversation::toolContext(const QString& root, CancellationTokenPtr token) {
    return ToolContext{
        .files = AgentTools(root),
        .client = m_client,
        .cancellation = std::move(token),
        .allowLocalFetch = m_config.allowLocalFetch,
        // Called only as a tool starts, while the turn is current and the conversation exists.
        .askUser =
            [this](QString questionText, QStringList options) {
                return askUser(std::move(questionText), std::move(options));
            },
    };
}

// A tool with a running line shows it as it starts; the quick ones show their summary once
// done. A turn that was reset or replaced meanwhile hears nothing more.
ToolCallHooks Conversation::toolHooks(CancellationTokenPtr token) {
    QPointer<Conversation> self(this);
    return ToolCallHooks{
        .abandoned = [self, token] { return !self || !self->isCurrentTurn(token); },
        .starting = [this](const QString& line) { addActivity(line); },
        .finished =
            [this](const AgentToolCall&, const ToolEntry* tool, const ToolOutcome& outcome) {
                if (tool && !tool->runningLine && !outcome.summary.isEmpty())
                    addActivity(outcome.summary);
                if (outcome.writtenFile)
                    setLastArtifact(*outcome.writtenFile);
            },
    };
}

}  // namespace kiroa
