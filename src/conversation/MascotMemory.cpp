// Background requests around turns: the context summary, the memory notes and the analysis.
#include "conversation/MascotState.h"

#include "conversation/BackgroundPrompts.h"
#include "llm/ClientErrors.h"
#include "persona/PersonaStore.h"

#include <QPointer>

#include <algorithm>

namespace kiroa {
namespace {

// Background requests all go to the light model role.
OpenAIClient::ChatRequest backgroundRequest(QJsonArray messages) {
    return OpenAIClient::ChatRequest{
        .messages = std::move(messages),
        .role = ModelRole::light,
        .parallelToolCalls = true,
    };
}

// The reply's text, or nothing when the request failed or the reply has none.
QCoro::Task<std::optional<QString>> askForText(OpenAIClient client, QJsonArray messages,
                                               CancellationTokenPtr token) {
    OpenAIClient::ChatRequest request = backgroundRequest(std::move(messages));
    QJsonObject reply;
    try {
        // A ClientError turns into an empty result, so callers only need to check the optional.
        reply = co_await client.chat(std::move(request), std::move(token));
    } catch (const ClientError&) {
        co_return std::nullopt;
    }
    const QJsonValue content = reply.value(u"content");
    if (!content.isString())
        co_return std::nullopt;
    co_return content.toString();
}

}  // namespace

QCoro::Task<> MascotState::updateSummaryIfNeeded(CancellationTokenPtr token) {
    const qsizetype count = conversation.size();
    // The messages that have slipped out of the context window; for example, 30 messages over a
    // window of 20 give outside = 10, and nothing is asked if the summary already covers those 10.
    const qsizetype outside = count - maxContextMessages;
    if (outside < 1 || summaryCovered >= outside)
        co_return;
    QPointer<MascotState> self(this);
    // The session id is captured so that a reset or a loaded session during the await can be
    // detected afterwards.
    const QUuid summarised = session;
    QJsonArray messages =
        summaryRequest(transcriptOf(conversation.cbegin(), conversation.cbegin() + outside));
    OpenAIClient summaryClient = client;
    const std::optional<QString> text =
        co_await askForText(std::move(summaryClient), std::move(messages), std::move(token));
    // A summary of a conversation that was reset or replaced meanwhile belongs to no one.
    if (!self || session != summarised || !text || text->isEmpty())
        co_return;
    summary = *text;
    // Records how many leading messages the summary covers, so the next request waits until more
    // messages fall outside the window.
    summaryCovered = outside;
}

void MascotState::considerMemoryUpdate() {
    // Keeps one memory update at a time. The flag is cleared in runMemoryUpdate, after its request
    // returns.
    if (memoryInFlight)
        return;
    const qsizetype userTurns = std::count_if(
        conversation.cbegin(), conversation.cend(),
        [](const ChatMessage& message) { return message.role == ChatMessage::Role::user; });
    // Counts user turns since the last update. The mark moves before the request, so a failed
    // request is not retried until another memoryUpdateEvery user turns have passed.
    if (userTurns - memoryUserTurns < memoryUpdateEvery)
        return;
    memoryUserTurns = userTurns;
    memoryInFlight = true;
    // Started without awaiting, with the existing notes and the last 24 messages as the
    // transcript.
    runMemoryUpdate(persona.data().memoryNotes, transcriptOfLast(conversation, 24));
}

QCoro::Task<> MascotState::runMemoryUpdate(QStringList existingNotes, QString transcript) {
    QPointer<MascotState> self(this);
    QJsonArray messages = memoryRequest(existingNotes, transcript);
    OpenAIClient memoryClient = client;
    CancellationTokenPtr noToken;
    const std::optional<QString> text =
        co_await askForText(std::move(memoryClient), std::move(messages), std::move(noToken));
    if (!self)
        co_return;
    const QStringList notes = text ? parseMemoryNotes(*text) : QStringList();
    // A failed request or a reply that parses to no notes keeps the existing notes.
    if (!notes.isEmpty())
        persona.replaceMemoryNotes(notes);
    memoryInFlight = false;
}

QCoro::Task<QString> MascotState::analyzeConversation() {
    // With fewer than four messages no request is made, and the empty string tells sleepAndDream
    // there is no analysis.
    if (conversation.size() < 4)
        co_return QString();
    QJsonArray messages = analysisRequest(transcriptOfLast(conversation, 20));
    OpenAIClient analysisClient = client;
    CancellationTokenPtr noToken;
    const std::optional<QString> text =
        co_await askForText(std::move(analysisClient), std::move(messages), std::move(noToken));
    co_return text.value_or(QString());
}

}  // namespace kiroa
