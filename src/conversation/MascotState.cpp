/*
 * Holds the mascot's visible state and its chat session: the shown image and base sprite, eye
 * mood, last reply, activity log, pending question, sleeping and carrying flags, and the message
 * list. Setters emit their change signal only when the value differs. The constructor resolves the
 * seams, shows the idle sprite and arms the idle, blink and motion timers. Sprite changes, talk
 * frames, blinks and motions bump microToken, which drops delayed frames from older animations.
 * Resetting or loading a session cancels any turn and question and saves the old session before
 * the new one takes its place.
 */
#include "conversation/MascotState.h"

#include "llm/ModelRouter.h"

#include "history/ChatLogStore.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/ExpressionStore.h"
#include "sprites/Expressions.h"
#include "sprites/SpriteAnimation.h"
#include "support/Clock.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

#include <chrono>

namespace kiroa {
namespace {

constexpr std::chrono::milliseconds talkInterval{130};

std::chrono::milliseconds secondsToMs(double seconds) {
    return std::chrono::milliseconds(qRound64(seconds * 1000.0));
}

}  // namespace

MascotState::MascotState(ExpressionStore& store, AppConfig config, ChatLogStore& logStore,
                         PersonaStore& personaStore, SleepManager& sleepManager, MascotSeams seams,
                         QObject* parent)
    : QObject(parent),
      sprites(store),
      settings(std::move(config)),
      chatLog(logStore),
      persona(personaStore),
      sleepCycle(sleepManager),
      clock(seams.clock ? *seams.clock : Clock::system()),
      random(seams.random ? *seams.random : RandomSource::system()),
      scheduler(seams.scheduler ? *seams.scheduler : Scheduler::system()),
      pointer(seams.pointer ? *seams.pointer : PointerSource::system()),
      lastInteraction(clock.now()),
      lastMouseMovedTime(clock.now()),
      session(QUuid::createUuid()),
      sessionStartedAt(clock.now()) {
    setBaseSprite(QStringLiteral("idle"));
    armIdleTimer();
    armBlinkTimer();
    armMotionTimer();
    // Each finished chat-log write reports its outcome into the save-problem property.
    connect(&chatLog, &ChatLogStore::saveFinished, this, &MascotState::noteSaveOutcome);
}

MascotState::~MascotState() = default;

// Returns whether the field changed, which lets each setter emit only on a real change; an equal
// value is not assigned.
template <typename T>
static bool replaceValue(T& field, T value) {
    if (field == value)
        return false;
    field = std::move(value);
    return true;
}

void MascotState::setImage(std::optional<QImage> value) {
    // Uses sameImage, so repeating the same frame emits nothing.
    if (sameImage(shownImage, value))
        return;
    shownImage = std::move(value);
    emit imageChanged();
}

void MascotState::setLastReply(std::optional<QString> value) {
    if (replaceValue(reply, std::move(value)))
        emit lastReplyChanged();
}

void MascotState::setThinking(bool value) {
    if (!replaceValue(thinking, value))
        return;
    if (thinking) {
        talkPhase = 0;
        // Entering thinking restarts the talk cycle at phase 0 with a 130 ms interval; leaving it
        // drops the timer handle.
        talkTimer = scheduler.start(talkInterval, true, [this] { talkTick(); });
    } else {
        talkTimer.reset();
    }
    emit isThinkingChanged();
}

void MascotState::setEyeMood(EyeMood value) {
    if (replaceValue(mood, value))
        emit eyeMoodChanged();
}

void MascotState::setCarrying(bool value) {
    if (replaceValue(carried, value))
        emit carryingChanged();
}

void MascotState::setActivity(QStringList lines) {
    if (replaceValue(activity, std::move(lines)))
        emit activityLogChanged();
}

void MascotState::setLastArtifact(std::optional<QString> value) {
    if (replaceValue(artifact, std::move(value)))
        emit lastArtifactChanged();
}

void MascotState::setPendingQuestion(std::optional<PendingQuestion> value) {
    if (replaceValue(question, std::move(value)))
        emit pendingQuestionChanged();
}

void MascotState::setSleeping(bool value) {
    if (replaceValue(sleeping, value))
        emit isSleepingChanged();
}

void MascotState::setMessages(QList<ChatMessage> value) {
    if (replaceValue(conversation, std::move(value)))
        emit messagesChanged();
}

void MascotState::appendMessage(ChatMessage::Role role, const QString& text,
                                std::optional<QString> artifactPath) {
    conversation.append(ChatMessage{
        .id = QUuid::createUuid(),
        .role = role,
        .text = text,
        .date = clock.now(),
        .artifactPath = std::move(artifactPath),
    });
    emit messagesChanged();
}

bool MascotState::needsConnection() const {
    // A configuration file that could not be read is named instead: the user has set something
    // up, it just cannot be used.
    const LLMEndpoint light = ModelRouter::shared().endpoint(ModelRole::light);
    // True only when the light endpoint is unusable and no configuration problem is recorded.
    return !light.usable() && !light.configProblem;
}

QString MascotState::connectionGreeting() {
    return QStringLiteral("はじめまして！まずは接続を設定してね");
}

QString MascotState::connectionHint() {
    return QStringLiteral(
        "お話しするには、まず接続の設定が必要なの。OpenAI のキーや、この PC の Ollama・"
        "llama.cpp のサーバーを、メニューの「接続…」で設定してね");
}

void MascotState::openConnections() {
    emit openConnectionsRequested();
}

void MascotState::noteRoutingChanged() {
    emit routingChanged();
}

void MascotState::say(const QString& text) {
    appendMessage(ChatMessage::Role::assistant, text);
    setLastReply(text);
}

void MascotState::addActivity(const QString& line) {
    QStringList lines = activity;
    lines.append(line);
    // Keeps only the newest maxActivityLines; for example, with a cap of 3 and 4 lines, mid(1)
    // drops the oldest.
    if (lines.size() > maxActivityLines)
        lines = lines.mid(lines.size() - maxActivityLines);
    setActivity(std::move(lines));
}

void MascotState::bumpMicroToken() {
    ++microToken;
}

void MascotState::setExpression(const QString& name, std::optional<double> revertSeconds) {
    const ExpressionLook look = lookForExpression(name);
    setBaseSprite(look.spriteState);
    setEyeMood(look.eyeMood);
    // Any earlier revert is dropped first, so an older timer cannot undo this expression.
    revertWork.reset();
    if (!revertSeconds)
        return;
    revertWork = scheduler.start(secondsToMs(*revertSeconds), false, [this] {
        // The revert is skipped while she is thinking and is not retried.
        if (thinking)
            return;
        setBaseSprite(QStringLiteral("idle"));
        setEyeMood(EyeMood::normal);
    });
}

void MascotState::setBaseSprite(const QString& state) {
    const std::optional<ExpressionStore::Pick> pick = sprites.pick(state);
    // A state with no sprite leaves the image, the token and the pop counter untouched.
    if (!pick)
        return;
    baseSprite = pick->sprite;
    baseSpriteImage = pick->image;
    bumpMicroToken();
    setImage(pick->image);
    // pops rises on every successful pick, even when setImage saw the same image, and
    // popTickChanged fires each time.
    ++pops;
    emit popTickChanged();
}

void MascotState::talkTick() {
    // The talk timer stops itself once thinking ends, she is carried or there is no base sprite.
    if (!thinking || carried || !baseSprite || !baseSpriteImage) {
        talkTimer.reset();
        return;
    }
    QList<QImage> frames;
    for (qint64 id : sprites.variants().value(*baseSprite).talk) {
        if (std::optional<QImage> frame = sprites.image(id))
            frames.append(*frame);
    }
    const QList<QImage> cycle = talkCycle(*baseSpriteImage, frames);
    if (cycle.isEmpty())
        return;
    // The phase wraps around the cycle; for example, a cycle of 3 frames at phase 4 shows frame 1.
    setImage(cycle.at(talkPhase % cycle.size()));
    ++talkPhase;
    bumpMicroToken();
}

void MascotState::toggleChat() {
    const bool wasSleeping = sleeping;
    noteInteraction();
    // The click that wakes her leaves the bubble open on her good-morning words.
    if (wasSleeping && !sleeping)
        return;
    const bool opening = !chatShown;
    emit chatOpenRequested(opening);
    // Only on opening an empty bubble with no turn running does she look happy, and only for 6
    // seconds.
    if (opening && !reply && !turnRunning())
        setExpression(QStringLiteral("happy"), 6);
}

void MascotState::noteInteraction() {
    lastInteraction = clock.now();
    // A running turn keeps her asleep; only the interaction time is updated.
    if (sleeping && !turnRunning())
        wakeUp();
}

void MascotState::persistSession() {
    // An empty conversation is never written, so a fresh session leaves no log until it has a
    // message.
    if (conversation.isEmpty())
        return;
    chatLog.save(ChatSession{
        .id = session,
        .startedAt = sessionStartedAt,
        .updatedAt = clock.now(),
        .messages = conversation,
    });
}

void MascotState::noteSaveOutcome(const QUuid&, bool written) {
    std::optional<QString> problem;
    if (!written)
        problem =
            QStringLiteral("⚠️ 会話を保存できませんでした: ") + chatLog.dir();
    // A later successful write clears the warning.
    if (replaceValue(unsaved, std::move(problem)))
        emit saveProblemChanged();
}

void MascotState::resetConversation() {
    // The turn may finish synchronously inside cancel(); the local keeps the token alive.
    if (const CancellationTokenPtr token = std::exchange(turnToken, nullptr))
        token->cancel();
    cancelQuestion();
    // Saved before clearing, so the old messages are written under the old session id.
    persistSession();
    setMessages({});
    setLastReply(std::nullopt);
    setActivity({});
    setLastArtifact(std::nullopt);
    setThinking(false);
    session = QUuid::createUuid();
    sessionStartedAt = clock.now();
    summary.reset();
    summaryCovered = 0;
    // The summary and memory counters restart with the new session.
    memoryUserTurns = 0;
}

void MascotState::cancelTurn() {
    // The turn may finish synchronously inside cancel(); the local keeps the token alive.
    if (const CancellationTokenPtr token = turnToken)
        token->cancel();
    cancelQuestion();
}

void MascotState::loadSession(const ChatSession& chatSession) {
    if (const CancellationTokenPtr token = std::exchange(turnToken, nullptr))
        token->cancel();
    cancelQuestion();
    persistSession();
    setMessages(chatSession.messages);
    session = chatSession.id;
    sessionStartedAt = chatSession.startedAt;

    std::optional<QString> lastAssistant;
    std::optional<QString> lastFile;
    qsizetype userMessages = 0;
    // Any message that is not the assistant's counts as a user message; for example, user,
    // assistant, user gives 2, and the middle one becomes the last reply.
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
    setActivity({});
    setThinking(false);
    summary.reset();
    summaryCovered = 0;
    // Counting the loaded user messages makes the next memory update wait for new turns instead of
    // firing on old history.
    memoryUserTurns = userMessages;
    // Wakes her if she is asleep and no turn is running.
    noteInteraction();
}

void MascotState::carryBegan() {
    setCarrying(true);
    // Surprised eyes while carried; carryEnded returns her to the idle sprite.
    setEyeMood(EyeMood::surprised);
}

void MascotState::carryEnded() {
    setCarrying(false);
    setBaseSprite(QStringLiteral("idle"));
}

}  // namespace kiroa
