// One conversation turn: the request, the tool rounds, the reply and its aftermath.
#include "conversation/Conversation.h"

#include "agent/AgentMessages.h"
#include "agent/AgentTools.h"
#include "agent/ToolCalls.h"
#include "agent/ToolRegistry.h"
#include "conversation/MascotReplyFormat.h"
#include "conversation/ReplyParsing.h"
#include "conversation/SystemPrompt.h"
#include "llm/ClientErrors.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/SpriteAnimator.h"
#include "support/Clock.h"
#include "support/TextLength.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>

namespace kiroa {
namespace {

// Every round offers the same chat tools and the mascot reply format, and asks the model not to
// issue several tool calls at once.
OpenAIClient::ChatRequest turnRequest(const QJsonArray& messages, ModelRole role) {
    return OpenAIClient::ChatRequest{
        .messages = messages,
        .tools = offeredTools(chatToolDefinitions()),
        .role = role,
        .responseFormat = mascotReplyFormat(),
        .parallelToolCalls = false,
    };
}

}  // namespace

// Order matters. While askUser waits, thinking is off, so a sent message reaches the
// pending-question branch and becomes the answer. A message with no pending question during a
// running turn is dropped.
void Conversation::send(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || m_thinking)
        return;
    if (m_pendingQuestion) {
        answerQuestion(trimmed);
        return;
    }
    if (turnRunning())
        return;
    // Started without co_await; the coroutine runs on its own, and m_turnToken marks it as
    // running.
    runTurn(trimmed);
}

QCoro::Task<> Conversation::runTurn(QString text) {
    // Sleep talk is consulted before any state changes. When it answers, no token is made and no
    // user message is appended.
    if (m_sleepTalk && m_sleepTalk(text))
        co_return;
    QPointer<Conversation> self(this);
    CancellationTokenPtr token = makeCancellationToken();
    // resetConversation and loadSession replace this token, and isCurrentTurn compares against the
    // copy kept here.
    m_turnToken = token;
    emit interacted();
    setThinking(true);
    setActivityLog({});
    setLastArtifact(std::nullopt);
    m_animator.setExpression(QStringLiteral("thinking"));
    appendMessage(ChatMessage::Role::user, text);
    // What the user typed survives a crash during a long turn.
    persistSession();

    CancellationTokenPtr conversing = token;
    const TurnOutcome outcome = co_await converse(std::move(conversing));
    if (!self)
        co_return;
    // A reset or a loaded session took the token: the turn was superseded, and its ending,
    // which may come while the reset runs, belongs to no m_messages.
    if (isCurrentTurn(token))
        finishTurn(outcome);
    // Emitted even for a superseded turn, so listeners learn that the coroutine ended.
    emit turnEnded();
}

// The first request uses the light role and every later round the heavy role. Each model message
// is appended to the request. A message without tool calls ends the turn with its parsed reply;
// tool calls run and lead to another request.
QCoro::Task<Conversation::TurnOutcome> Conversation::converse(CancellationTokenPtr token) {
    static const TurnOutcome cancelled{QStringLiteral("（停止したよ）"), QStringLiteral("neutral"),
                                       true};
    // Without a reachable model, the hint comes back without any request being made.
    if (needsConnection())
        co_return TurnOutcome{connectionHint(), QStringLiteral("troubled")};
    QPointer<Conversation> self(this);
    std::optional<TurnOutcome> failure;
    try {
        const QString root = toolRoot();
        CancellationTokenPtr summaryToken = token;
        co_await updateSummaryIfNeeded(std::move(summaryToken));
        // The summary await may have been cancelled or outlived the object, so both are checked
        // before the main request.
        if (!self || token->isCancelled())
            co_return cancelled;

        QJsonArray request = requestMessages();
        OpenAIClient::ChatRequest first = turnRequest(request, ModelRole::light);
        CancellationTokenPtr firstToken = token;
        QJsonObject message = co_await m_client.chat(std::move(first), std::move(firstToken));
        // round counts completed tool rounds. After the 16th, the fallback reply is returned and
        // no 17th request is sent.
        for (int round = 0;;) {
            if (!self || token->isCancelled())
                co_return cancelled;
            // The assistant message is added before its tool calls run, so the next request
            // carries it ahead of the tool results.
            request.append(message);
            std::optional<QList<AgentToolCall>> calls = toolCallsOf(message);
            if (!calls) {
                // Nothing said is an empty answer, not a job well done.
                const QJsonValue content = message.value(u"content");
                if (!content.isString())
                    throw OpenAIError::badResponse(QStringLiteral("空の応答"));
                const SpokenReply spoken = parseModelReply(content.toString());
                co_return TurnOutcome{spoken.text, spoken.emotion};
            }
            // While a question waits for the user, thinking is off, and the working pose is not
            // forced over it.
            if (m_thinking) {
                m_animator.setBaseSprite(QStringLiteral("working"));
                m_animator.setEyeMood(EyeMood::thinking);
            }
            const ToolCallsEnd end =
                co_await runToolCalls(std::move(*calls), toolContext(root, token), toolHooks(token),
                                      request, QStringLiteral("\n…（省略）"));
            // Any ending other than all calls running is reported as the cancelled outcome.
            if (end != ToolCallsEnd::allRan)
                co_return cancelled;
            if (++round >= maxRounds) {
                co_return TurnOutcome{
                    QStringLiteral("うまくまとまらなかったみたい…もう一度かんたんに頼んでくれる？"),
                    QStringLiteral("troubled")};
            }
            if (token->isCancelled())
                co_return cancelled;
            OpenAIClient::ChatRequest next = turnRequest(request, ModelRole::heavy);
            CancellationTokenPtr nextToken = token;
            message = co_await m_client.chat(std::move(next), std::move(nextToken));
        }
    } catch (const ClientError& error) {
        // A client error caused by cancellation, or raised after the token was cancelled, counts
        // as a stop. Any other error is shown to the user in brackets with a troubled face.
        failure =
            isCancellation(error) || token->isCancelled()
                ? cancelled
                : TurnOutcome{QStringLiteral("（") + error.description() + QStringLiteral("）"),
                              QStringLiteral("troubled")};
    }
    // Every path through the try block co_returns, so this line is reached only after the catch
    // has set failure.
    co_return *failure;
}

// Runs only for the current turn. Resetting the token makes turnRunning false. A cancelled turn is
// still saved, but it is not recorded as a conversation and triggers no artifact signal and no
// memory update.
void Conversation::finishTurn(const TurnOutcome& outcome) {
    appendMessage(ChatMessage::Role::assistant, outcome.reply, m_lastArtifact);
    setLastReply(outcome.reply);
    setThinking(false);
    m_turnToken.reset();
    if (!outcome.cancelled)
        m_sleepManager.recordConversation();
    m_animator.setExpression(outcome.emotion, outcome.emotion == u"troubled" ? 8 : 12);
    persistSession();
    if (outcome.cancelled)
        return;
    // The artifact path is announced only if the file actually exists.
    if (m_lastArtifact && QFileInfo(*m_lastArtifact).isFile())
        emit artifactReady(*m_lastArtifact);
    considerMemoryUpdate();
}

QString Conversation::systemPrompt() const {
    return buildSystemPrompt(SystemPromptParts{
        .identity = m_character.identityPrompt(personaName()),
        .now = m_clock.now(),
        .personaPrompt = m_config.personaPrompt,
        .personaBlock = m_personaStore.promptBlock(),
    });
}

QJsonArray Conversation::requestMessages() const {
    QJsonArray request{textMessage(QStringLiteral("system"), systemPrompt())};
    // The summary is sent only when messages fall outside the window. For example, 20 messages
    // give the system prompt, the summary, and messages 4 through 19.
    if (m_contextSummary && m_messages.size() > maxContextMessages) {
        request.append(textMessage(QStringLiteral("system"),
                                   QStringLiteral("これまでの会話の要約:\n") + *m_contextSummary));
    }
    const qsizetype first = std::max<qsizetype>(0, m_messages.size() - maxContextMessages);
    for (qsizetype i = first; i < m_messages.size(); ++i) {
        const ChatMessage& message = m_messages.at(i);
        request.append(textMessage(message.role == ChatMessage::Role::user
                                       ? QStringLiteral("user")
                                       : QStringLiteral("assistant"),
                                   message.text));
    }
    return request;
}

QString Conversation::toolRoot() const {
    return AgentTools::rootFor(m_config.outputDir);
}

}  // namespace kiroa
