/*
 * Holds the visible chat state of a Conversation and the session it belongs to: messages, last
 * reply, activity lines, artifact, pending question and save problem. Each setter compares first
 * and emits its change signal only when the value really changed. Leaving, resetting or loading a
 * session first cancels the running turn and any question, then saves the current session to the
 * log store, so it is persisted before its state is replaced. Save results come back through the
 * log store's saveFinished signal.
 */
#include "conversation/Conversation.h"

#include "history/ChatLogStore.h"
#include "llm/ModelRouter.h"
#include "sprites/SpriteAnimator.h"
#include "support/Clock.h"

namespace kiroa {
namespace {

template <typename T>
bool replaceValue(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

}  // namespace

// Each conversation starts as a new session with a fresh id, timestamped by the injected clock.
Conversation::Conversation(const MascotCharacter& character, AppConfig config,
                           SpriteAnimator& animator, ChatLogStore& logStore,
                           PersonaStore& personaStore, SleepManager& sleepManager,
                           const Clock& clock, QObject* parent)
    : QObject(parent),
      m_character(character),
      m_config(std::move(config)),
      m_animator(animator),
      m_logStore(logStore),
      m_personaStore(personaStore),
      m_sleepManager(sleepManager),
      m_clock(clock),
      m_sessionID(QUuid::createUuid()),
      m_sessionStartedAt(clock.now()) {
    connect(&m_logStore, &ChatLogStore::saveFinished, this, &Conversation::noteSaveOutcome);
}

Conversation::~Conversation() = default;

void Conversation::setLastReply(std::optional<QString> value) {
    if (replaceValue(m_lastReply, std::move(value)))
        emit lastReplyChanged();
}

void Conversation::setThinking(bool value) {
    if (!replaceValue(m_thinking, value))
        return;
    // The animator's talking state follows thinking, and only on a real change.
    m_animator.setTalking(value);
    emit isThinkingChanged();
}

void Conversation::setActivityLog(QStringList lines) {
    if (replaceValue(m_activityLog, std::move(lines)))
        emit activityLogChanged();
}

void Conversation::setLastArtifact(std::optional<QString> value) {
    if (replaceValue(m_lastArtifact, std::move(value)))
        emit lastArtifactChanged();
}

void Conversation::setPendingQuestion(std::optional<PendingQuestion> value) {
    if (replaceValue(m_pendingQuestion, std::move(value)))
        emit pendingQuestionChanged();
}

void Conversation::setMessages(QList<ChatMessage> value) {
    // The cached summary transcript and its message count are dropped even when the new list is
    // equal, so nothing built from the previous messages is reused.
    m_summaryTranscript.clear();
    m_summaryTranscriptCount = 0;
    if (replaceValue(m_messages, std::move(value)))
        emit messagesChanged();
}

void Conversation::appendMessage(ChatMessage::Role role, const QString& text,
                                 std::optional<QString> artifactPath) {
    // Appending emits without comparing and keeps the summary cache, since the earlier messages
    // are unchanged.
    m_messages.append(ChatMessage{
        .id = QUuid::createUuid(),
        .role = role,
        .text = text,
        .date = m_clock.now(),
        .artifactPath = std::move(artifactPath),
    });
    emit messagesChanged();
}

bool Conversation::needsConnection() const {
    // A configuration file that could not be read is named instead: the user has set something
    // up, it just cannot be used.
    const LLMEndpoint light = ModelRouter::shared().endpoint(ModelRole::light);
    return !light.usable() && !light.configProblem;
}

QString Conversation::connectionGreeting() {
    return QStringLiteral("はじめまして！まずは接続を設定してね");
}

QString Conversation::connectionHint() {
    return QStringLiteral(
        "お話しするには、まず接続の設定が必要なの。OpenAI のキーや、この PC の Ollama・"
        "llama.cpp のサーバーを、メニューの「接続…」で設定してね");
}

void Conversation::openConnections() {
    emit openConnectionsRequested();
}

void Conversation::noteRoutingChanged() {
    emit routingChanged();
}

void Conversation::say(const QString& text) {
    appendMessage(ChatMessage::Role::assistant, text);
    setLastReply(text);
}

void Conversation::showThinking(QStringList activity) {
    if (turnRunning())
        return;
    setActivityLog(std::move(activity));
    setThinking(true);
}

void Conversation::addActivity(const QString& line) {
    QStringList lines = m_activityLog;
    lines.append(line);
    // Only the newest maxActivityLines lines stay: once the log is full, each added line drops the
    // oldest.
    if (lines.size() > maxActivityLines)
        lines = lines.mid(lines.size() - maxActivityLines);
    setActivityLog(std::move(lines));
}

void Conversation::persistSession() {
    // A session with no messages is never written; each save carries the current time as updatedAt
    // under the same session id.
    if (m_messages.isEmpty())
        return;
    m_logStore.save(ChatSession{
        .id = m_sessionID,
        .startedAt = m_sessionStartedAt,
        .updatedAt = m_clock.now(),
        .messages = m_messages,
    });
}

void Conversation::noteSaveOutcome(const QUuid&, bool written) {
    std::optional<QString> problem;
    // Any saveFinished from the store updates this, whichever session it was for; a success clears
    // the shown problem.
    if (!written)
        problem =
            QStringLiteral("⚠️ 会話を保存できませんでした: ") + m_logStore.dir();
    if (replaceValue(m_saveProblem, std::move(problem)))
        emit saveProblemChanged();
}

void Conversation::leaveConversation() {
    // The turn may finish synchronously inside cancel(); the local keeps the token alive.
    if (const CancellationTokenPtr token = std::exchange(m_turnToken, nullptr))
        token->cancel();
    // Clearing m_turnToken above makes the old turn no longer the current one, so its tool hooks
    // report nothing more.
    cancelQuestion();
    persistSession();
}

void Conversation::resetConversation() {
    // Leaving first saves the current messages under the old session id, before they are cleared
    // and a new id is made.
    leaveConversation();
    setMessages({});
    setLastReply(std::nullopt);
    setActivityLog({});
    setLastArtifact(std::nullopt);
    setThinking(false);
    m_sessionID = QUuid::createUuid();
    m_sessionStartedAt = m_clock.now();
    m_contextSummary.reset();
    m_contextSummaryCoveredCount = 0;
    m_lastMemoryUpdateUserTurns = 0;
}

// Unlike leaveConversation, the token stays in m_turnToken; only cancellation is requested.
void Conversation::cancelTurn() {
    // The turn may finish synchronously inside cancel(); the local keeps the token alive.
    if (const CancellationTokenPtr token = m_turnToken)
        token->cancel();
    cancelQuestion();
}

void Conversation::loadSession(const ChatSession& chatSession) {
    leaveConversation();
    setMessages(chatSession.messages);
    m_sessionID = chatSession.id;
    m_sessionStartedAt = chatSession.startedAt;

    std::optional<QString> lastAssistant;
    std::optional<QString> lastFile;
    qsizetype userMessages = 0;
    // Every message not from the assistant counts as a user message. Example: user, assistant with
    // file a, user, assistant without a file give the second reply as last reply, a as last
    // artifact and a count of 2.
    for (const ChatMessage& message : chatSession.messages) {
        if (message.role == ChatMessage::Role::assistant)
            lastAssistant = message.text;
        else
            ++userMessages;
        if (message.artifactPath)
            lastFile = message.artifactPath;
    }
    setLastReply(lastAssistant);
    setLastArtifact(lastFile);
    setActivityLog({});
    setThinking(false);
    m_contextSummary.reset();
    m_contextSummaryCoveredCount = 0;
    // The loaded user-message count becomes the user-turn count recorded at the last memory
    // update.
    m_lastMemoryUpdateUserTurns = userMessages;
    emit interacted();
}

}  // namespace kiroa
