// Background requests around turns: the context summary, the memory notes and the analysis.
#include "conversation/Conversation.h"

#include "conversation/BackgroundPrompts.h"
#include "llm/BackgroundChat.h"
#include "persona/PersonaStore.h"

#include <QPointer>

#include <algorithm>

namespace kiroa {
// Only messages that have left the 16-message window are summarised. For example, 20 messages give
// outside = 4, so the first 4 are summarised unless a summary already covers 4 or more. With 16 or
// fewer messages nothing happens.
QCoro::Task<> Conversation::updateSummaryIfNeeded(CancellationTokenPtr token) {
    const qsizetype count = m_messages.size();
    const qsizetype outside = count - maxContextMessages;
    if (outside < 1 || m_contextSummaryCoveredCount >= outside)
        co_return;
    // The await below can outlive this object or its session, so both are checked before anything
    // is written back.
    QPointer<Conversation> self(this);
    const QUuid summarised = m_sessionID;
    QJsonArray messages = summaryRequest(summaryTranscript(outside));
    OpenAIClient summaryClient = m_client;
    const std::optional<QString> text =
        co_await askLightModel(std::move(summaryClient), std::move(messages), std::move(token));
    // A summary of a conversation that was reset or replaced meanwhile belongs to no one.
    if (!self || m_sessionID != summarised || !text || text->isEmpty())
        co_return;
    m_contextSummary = *text;
    // Recording the covered count makes later calls return early until more messages leave the
    // window.
    m_contextSummaryCoveredCount = outside;
}

// Builds the transcript incrementally. If the cache holds 4 messages and count is 6, only messages
// 4 and 5 are appended. A smaller count means the messages were replaced, so the cache restarts
// from empty.
const QString& Conversation::summaryTranscript(qsizetype count) {
    // Messages are only ever appended until they are replaced, which drops the transcript.
    if (count < m_summaryTranscriptCount) {
        m_summaryTranscript.clear();
        m_summaryTranscriptCount = 0;
    }
    appendTranscript(m_summaryTranscript, m_messages.cbegin() + m_summaryTranscriptCount,
                     m_messages.cbegin() + count);
    m_summaryTranscriptCount = count;
    return m_summaryTranscript;
}

// Counts the user messages in the whole list. An update runs once 12 more exist than at the last
// update: for example, 24 against 12.
void Conversation::considerMemoryUpdate() {
    if (m_memoryUpdateInFlight)
        return;
    const qsizetype userTurns = std::count_if(
        m_messages.cbegin(), m_messages.cend(),
        [](const ChatMessage& message) { return message.role == ChatMessage::Role::user; });
    if (userTurns - m_lastMemoryUpdateUserTurns < memoryUpdateEvery)
        return;
    // The count is recorded before the request, so a failed update is not retried until another 12
    // user messages arrive.
    m_lastMemoryUpdateUserTurns = userTurns;
    m_memoryUpdateInFlight = true;
    // The task is started without being awaited. It runs on its own, and m_memoryUpdateInFlight
    // keeps a second one from starting.
    runMemoryUpdate(m_personaStore.data().memoryNotes, transcriptOfLast(m_messages, 24));
}

QCoro::Task<> Conversation::runMemoryUpdate(QStringList existingNotes, QString transcript) {
    QPointer<Conversation> self(this);
    QJsonArray messages = memoryRequest(existingNotes, transcript);
    OpenAIClient memoryClient = m_client;
    CancellationTokenPtr noToken;
    const std::optional<QString> text =
        co_await askLightModel(std::move(memoryClient), std::move(messages), std::move(noToken));
    if (!self)
        co_return;
    // A failed request or a reply without parseable notes leaves the stored notes untouched.
    const QStringList notes = text ? parseMemoryNotes(*text) : QStringList();
    if (!notes.isEmpty())
        m_personaStore.replaceMemoryNotes(notes);
    // If the object was destroyed during the await, the early return skips this line. Otherwise
    // the flag is cleared whether or not notes came back.
    m_memoryUpdateInFlight = false;
}

QCoro::Task<QString> Conversation::analyzeConversation() {
    // Fewer than 4 messages give an empty result with no request. A failed request also yields an
    // empty string.
    if (m_messages.size() < 4)
        co_return QString();
    QJsonArray messages = analysisRequest(transcriptOfLast(m_messages, 20));
    OpenAIClient analysisClient = m_client;
    CancellationTokenPtr noToken;
    const std::optional<QString> text =
        co_await askLightModel(std::move(analysisClient), std::move(messages), std::move(noToken));
    co_return text.value_or(QString());
}

}  // namespace kiroa
