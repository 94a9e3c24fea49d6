// One conversation turn: the request, the tool rounds, the reply and its aftermath.
#include "conversation/MascotState.h"

#include "agent/AgentTools.h"
#include "agent/ToolCalls.h"
#include "agent/ToolRegistry.h"
#include "conversation/MascotReplyFormat.h"
#include "conversation/ReplyParsing.h"
#include "conversation/SystemPrompt.h"
#include "llm/ClientErrors.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "support/Clock.h"
#include "support/TextLength.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QPointer>

namespace kiroa {
namespace {

QJsonObject roleMessage(const QString& role, const QString& content) {
    return QJsonObject{{QStringLiteral("role"), role}, {QStringLiteral("content"), content}};
}

// Every request in a turn offers the same chat tools and reply format and turns off parallel tool
// calls. Only the model role differs: the first request uses light and the later ones use heavy.
OpenAIClient::ChatRequest turnRequest(const QJsonArray& messages, ModelRole role) {
    return OpenAIClient::ChatRequest{
        .messages = messages,
        .tools = offeredTools(chatToolDefinitions()),
        .role = role,
        .responseFormat = mascotReplyFormat(),
        .parallelToolCalls = false,
    };
}

// Only a transport error of the cancelled kind counts here. Any other client error becomes a
// spoken error reply in converse().
bool isCancellation(const ClientError& error) {
    const auto* transport = dynamic_cast<const TransportError*>(&error);
    return transport && transport->kind() == TransportError::Kind::cancelled;
}

}  // namespace

// The checks run in order. Blank text and an active thinking state are ignored first. Then a
// pending question takes the text as its answer. Only after that can a new turn start.
void MascotState::send(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || thinking)
        return;
    if (question) {
        answerQuestion(trimmed);
        return;
    }
    // A turn coroutine still holding its token blocks a second one, even when thinking is off.
    if (turnRunning())
        return;
    // The task is not awaited. The turn runs on by itself and reports its end through turnEnded().
    runTurn(trimmed);
}

QCoro::Task<> MascotState::runTurn(QString text) {
    // The first message while asleep only gets sleep talk (count 0→1). The next one takes the
    // count to 2, resets it to 0, wakes her and runs a real turn.
    if (sleeping) {
        if (++sleepTalkCount == 1) {
            sleepTalk(text);
            co_return;
        }
        sleepTalkCount = 0;
        wakeUp();
    }
    // Lets the coroutine notice after each await that the engine was destroyed meanwhile.
    QPointer<MascotState> self(this);
    CancellationTokenPtr token = makeCancellationToken();
    // turnToken is what turnRunning() and isCurrentTurn() compare against. A reset that replaces
    // or clears it marks this turn as superseded.
    turnToken = token;
    noteInteraction();
    setThinking(true);
    setActivity({});
    setLastArtifact(std::nullopt);
    setExpression(QStringLiteral("thinking"));
    appendMessage(ChatMessage::Role::user, text);
    // What the user typed survives a crash during a long turn.
    persistSession();

    // A copy is moved in so the local token remains for the isCurrentTurn() check afterwards.
    CancellationTokenPtr conversing = token;
    const TurnOutcome outcome = co_await converse(std::move(conversing));
    if (!self)
        co_return;
    // A reset or a loaded session took the token: the turn was superseded, and its ending,
    // which may come while the reset runs, belongs to no conversation.
    if (isCurrentTurn(token))
        finishTurn(outcome);
    // Emitted for superseded turns too, but never after the engine is gone.
    emit turnEnded();
}

QCoro::Task<MascotState::TurnOutcome> MascotState::converse(CancellationTokenPtr token) {
    // Marked cancelled, so finishTurn() skips the sleep record, the artifact signal and the memory
    // update.
    static const TurnOutcome cancelled{QStringLiteral("（停止したよ）"), QStringLiteral("neutral"),
                                       true};
    if (needsConnection())
        co_return TurnOutcome{connectionHint(), QStringLiteral("troubled")};
    QPointer<MascotState> self(this);
    std::optional<TurnOutcome> failure;
    try {
        const QString root = toolRoot();
        CancellationTokenPtr summaryToken = token;
        // Awaited before requestMessages() so that a summary refreshed now goes into this request.
        co_await updateSummaryIfNeeded(std::move(summaryToken));
        if (!self || token->isCancelled())
            co_return cancelled;

        QJsonArray request = requestMessages();
        OpenAIClient::ChatRequest first = turnRequest(request, ModelRole::light);
        CancellationTokenPtr firstToken = token;
        QJsonObject message = co_await client.chat(std::move(first), std::move(firstToken));
        for (int round = 0;;) {
            if (!self || token->isCancelled())
                co_return cancelled;
            // The assistant message joins the request before its tool results, which
            // runToolCalls() adds to the same array for the next round.
            request.append(message);
            std::optional<QList<AgentToolCall>> calls = toolCallsOf(message);
            // A message with no tool calls is the final answer. Its content must be a string, or
            // the turn fails with a bad-response error.
            if (!calls) {
                // Nothing said is an empty answer, not a job well done.
                const QJsonValue content = message.value(u"content");
                if (!content.isString())
                    throw OpenAIError::badResponse(QStringLiteral("空の応答"));
                const SpokenReply spoken = parseModelReply(content.toString());
                co_return TurnOutcome{spoken.text, spoken.emotion};
            }
            // The working sprite appears only while the turn still shows as thinking.
            if (thinking) {
                setBaseSprite(QStringLiteral("working"));
                setEyeMood(EyeMood::thinking);
            }
            const ToolCallsEnd end =
                co_await runToolCalls(std::move(*calls), toolContext(root, token), toolHooks(token),
                                      request, QStringLiteral("\n…（省略）"));
            if (end != ToolCallsEnd::allRan)
                co_return cancelled;
            // round counts finished tool rounds. On the 16th the turn gives up before another
            // request, so a turn makes at most 16 tool requests after the first.
            if (++round >= maxRounds) {
                co_return TurnOutcome{
                    QStringLiteral("うまくまとまらなかったみたい…もう一度かんたんに頼んでくれる？"),
                    QStringLiteral("troubled")};
            }
            // Checked again after the tools so a stop pressed during them costs no further
            // request.
            if (token->isCancelled())
                co_return cancelled;
            OpenAIClient::ChatRequest next = turnRequest(request, ModelRole::heavy);
            CancellationTokenPtr nextToken = token;
            message = co_await client.chat(std::move(next), std::move(nextToken));
        }
    } catch (const ClientError& error) {
        // An error that arrives after the token was cancelled also reads as a stop. Other errors
        // are spoken as their description in full-width parentheses. Exceptions other than
        // ClientError pass on to the caller.
        failure =
            isCancellation(error) || token->isCancelled()
                ? cancelled
                : TurnOutcome{QStringLiteral("（") + error.description() + QStringLiteral("）"),
                              QStringLiteral("troubled")};
    }
    // Only the catch path reaches here, so failure is always set.
    co_return *failure;
}

// The reply is appended with the turn's artifact path attached. The cleared token makes
// turnRunning() false. The expression reverts after 8 seconds when troubled and after 12
// otherwise. Cancelled turns are still saved but end before the artifact signal and the memory
// update.
void MascotState::finishTurn(const TurnOutcome& outcome) {
    appendMessage(ChatMessage::Role::assistant, outcome.reply, artifact);
    setLastReply(outcome.reply);
    setThinking(false);
    turnToken.reset();
    if (!outcome.cancelled)
        sleepCycle.recordConversation();
    setExpression(outcome.emotion, outcome.emotion == u"troubled" ? 8 : 12);
    persistSession();
    if (outcome.cancelled)
        return;
    if (artifact && QFileInfo(*artifact).isFile())
        emit artifactReady(*artifact);
    considerMemoryUpdate();
}

QString MascotState::systemPrompt() const {
    return buildSystemPrompt(SystemPromptParts{
        .identity =
            MascotCharacter::find(settings.characterID).identityPrompt(personaNameFor(settings)),
        .now = clock.now(),
        .personaPrompt = settings.personaPrompt,
        .personaBlock = persona.promptBlock(),
    });
}

// The system prompt always comes first. The summary is added only when the conversation is longer
// than the window. For example, with 20 messages, first is 4, so messages 4 to 19 are sent after
// the summary; with 10 messages all are sent and no summary appears.
QJsonArray MascotState::requestMessages() const {
    QJsonArray request{roleMessage(QStringLiteral("system"), systemPrompt())};
    if (summary && conversation.size() > maxContextMessages) {
        request.append(roleMessage(QStringLiteral("system"),
                                   QStringLiteral("これまでの会話の要約:\n") + *summary));
    }
    const qsizetype first = std::max<qsizetype>(0, conversation.size() - maxContextMessages);
    for (qsizetype i = first; i < conversation.size(); ++i) {
        const ChatMessage& message = conversation.at(i);
        // Every role other than user is sent as assistant.
        request.append(roleMessage(message.role == ChatMessage::Role::user
                                       ? QStringLiteral("user")
                                       : QStringLiteral("assistant"),
                                   message.text));
    }
    return request;
}

QString MascotState::toolRoot() const {
    return AgentTools::rootFor(settings.outputDir);
}

}  // namespace kiroa
