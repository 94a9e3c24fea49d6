#pragma once

#include "config/AppConfig.h"
#include "conversation/AnswerWait.h"
#include "history/ChatMessage.h"
#include "history/ChatSession.h"
#include "llm/CancellationToken.h"
#include "llm/OpenAIClient.h"
#include "sprites/EyeMood.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kiroa {

class ChatLogStore;
class Clock;
class ExpressionStore;
class PersonaStore;
class PointerSource;
class RandomSource;
class Scheduler;
class SleepManager;
class TimerHandle;
struct ToolCallHooks;
struct ToolContext;

// The platform seams of the engine; tests replace them to control time, chance and the pointer.
struct MascotSeams {
    const Clock* clock = nullptr;
    RandomSource* random = nullptr;
    Scheduler* scheduler = nullptr;
    const PointerSource* pointer = nullptr;
};

// The conversation engine and the observable model behind every view of the mascot: the turn
// with its tool rounds, the context summary and memory notes, idle life (blinking, small
// motions, poses, strolls, greetings), sleep and dreams, and questions put to the user.
//
// Everything runs on the main thread. A turn is one coroutine with its own cancellation token;
// a reset or a loaded session cancels it, and a reply that arrives for a conversation that is no
// longer current is dropped. Timers and delayed restores come from the injected Scheduler and
// are owned by the engine, so nothing fires after it is gone.
class MascotState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QImage> image READ image NOTIFY imageChanged)
    Q_PROPERTY(std::optional<QString> lastReply READ lastReply NOTIFY lastReplyChanged)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(QList<kiroa::ChatMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(kiroa::EyeMood eyeMood READ eyeMood NOTIFY eyeMoodChanged)
    Q_PROPERTY(bool carrying READ carrying NOTIFY carryingChanged)
    Q_PROPERTY(QStringList activityLog READ activityLog NOTIFY activityLogChanged)
    Q_PROPERTY(std::optional<QString> lastArtifact READ lastArtifact NOTIFY lastArtifactChanged)
    Q_PROPERTY(std::optional<kiroa::PendingQuestion> pendingQuestion READ pendingQuestion NOTIFY
                   pendingQuestionChanged)
    Q_PROPERTY(int popTick READ popTick NOTIFY popTickChanged)
    Q_PROPERTY(bool isSleeping READ isSleeping NOTIFY isSleepingChanged)
    Q_PROPERTY(std::optional<QString> saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    static constexpr int maxRounds = 16;
    static constexpr qsizetype maxContextMessages = 16;
    static constexpr qsizetype maxActivityLines = 8;
    static constexpr int memoryUpdateEvery = 12;

    // Shows the "idle" sprite and starts the idle, blink and motion timers.
    MascotState(ExpressionStore& store, AppConfig config, ChatLogStore& logStore,
                PersonaStore& personaStore, SleepManager& sleepManager, MascotSeams seams = {},
                QObject* parent = nullptr);
    ~MascotState() override;

    // Published state, in the order views read it.
    const std::optional<QImage>& image() const { return shownImage; }
    const std::optional<QString>& lastReply() const { return reply; }
    bool isThinking() const { return thinking; }
    const QList<ChatMessage>& messages() const { return conversation; }
    EyeMood eyeMood() const { return mood; }
    bool carrying() const { return carried; }
    const QStringList& activityLog() const { return activity; }
    // The path of the last file the turn produced.
    const std::optional<QString>& lastArtifact() const { return artifact; }
    const std::optional<PendingQuestion>& pendingQuestion() const { return question; }
    int popTick() const { return pops; }
    bool isSleeping() const { return sleeping; }
    // The line that says the conversation could not be saved; absent once a save succeeds.
    const std::optional<QString>& saveProblem() const { return unsaved; }

    ExpressionStore& store() const { return sprites; }
    const AppConfig& config() const { return settings; }

    // Set by the mascot window while a stroll runs.
    bool strolling() const { return strollRunning; }
    void setStrolling(bool value) { strollRunning = value; }
    // Whether the user sees the chat, as the window that shows it reports: an open chat keeps
    // her from strolling off. The engine asks for a change with chatOpenRequested().
    bool chatOpen() const { return chatShown; }
    void setChatOpen(bool open) { chatShown = open; }
    // Off in island mode: no idle greetings there.
    bool idleGreetingEnabled() const { return greetingEnabled; }
    void setIdleGreetingEnabled(bool value) { greetingEnabled = value; }

    // The resting sprite, under blinks, mouth frames and motions.
    std::optional<qint64> baseSpriteId() const { return baseSprite; }
    const std::optional<QImage>& baseImage() const { return baseSpriteImage; }

    QUuid sessionID() const { return session; }
    const std::optional<QString>& contextSummary() const { return summary; }
    qsizetype contextSummaryCoveredCount() const { return summaryCovered; }
    qsizetype lastMemoryUpdateUserTurns() const { return memoryUserTurns; }
    bool memoryUpdateInFlight() const { return memoryInFlight; }
    // A turn's coroutine is running (it may be waiting for an answer to a question).
    bool turnRunning() const { return turnToken != nullptr; }

    // No chat model can be reached: neither the gateway nor a connection serves the light role,
    // and no unreadable configuration file explains why.
    // The bubble then greets with connectionGreeting() and a button that calls
    // openConnections() (it emits openConnectionsRequested()); a message sent anyway is answered
    // with connectionHint().
    bool needsConnection() const;
    static QString connectionGreeting();
    static QString connectionHint();
    void openConnections();
    // The router was configured anew (the connections were saved).
    void noteRoutingChanged();

    // The turn: the user's text goes in, a spoken reply and an expression come out. Ignored when
    // blank or while thinking; answers the pending question instead when there is one.
    void send(const QString& text);
    // The mascot's click handler: asks to open the chat when it is closed and to close it when
    // it is open (a click that wakes her only wakes her).
    void toggleChat();
    // Starts a new conversation; the current one stays in the history.
    void resetConversation();
    // The stop button: the running turn ends as cancelled ("（停止したよ）") and the
    // conversation goes on.
    void cancelTurn();
    // Continues a past conversation.
    void loadSession(const ChatSession& chatSession);
    // Shows an expression (one of the fourteen names); with a delay, the resting pose returns
    // after that many seconds unless a turn is running by then.
    void setExpression(const QString& name, std::optional<double> revertSeconds = std::nullopt);
    // Draws a sprite of the state's pool as the new resting sprite.
    void setBaseSprite(const QString& state);
    void persistSession();
    // The last file written says whether the conversation is saved.
    void noteSaveOutcome(const QUuid& id, bool written);
    void noteInteraction();

    // The carry handlers of the mascot window.
    void carryBegan();
    void carryEnded();

    // Context summary and memory notes. The summary is awaited by the turn (whose token aborts
    // it); the memory update runs on its own, at most one at a time.
    QCoro::Task<> updateSummaryIfNeeded(CancellationTokenPtr token = {});
    void considerMemoryUpdate();
    // Two or three lines on the user's tendencies; empty when nothing came back.
    QCoro::Task<QString> analyzeConversation();

    // Questions put to the user: the asking coroutine resumes with the answer, or with
    // "（キャンセルされました）" when the question is cancelled.
    QCoro::Task<QString> askUser(QString questionText, QStringList options);
    void answerQuestion(const QString& text);
    void cancelQuestion();

    void putToSleep();
    void wakeUp();

    // The timers' ticks; public so tests can fire one directly. Each re-arms its timer.
    void idleTick();
    void blinkTick();
    void motionTick();

signals:
    void routingChanged();
    void imageChanged();
    void lastReplyChanged();
    void isThinkingChanged();
    void messagesChanged();
    void eyeMoodChanged();
    void carryingChanged();
    void activityLogChanged();
    void lastArtifactChanged();
    void pendingQuestionChanged();
    void popTickChanged();
    void isSleepingChanged();
    void saveProblemChanged();
    // A turn's coroutine ended (finished, failed, cancelled or dropped).
    void turnEnded();

    // Requests to the owner: the mascot window strolls and opens or closes the chat; the shell
    // opens the connections page.
    void chatOpenRequested(bool open);
    void strollRequested();
    void openConnectionsRequested();
    // A turn produced a file that exists.
    void artifactReady(const QString& path);

private:
    struct TurnOutcome {
        QString reply;
        QString emotion;
        bool cancelled = false;
    };

    // Setters that announce a change.
    void setImage(std::optional<QImage> value);
    void setLastReply(std::optional<QString> value);
    void setThinking(bool value);
    void setEyeMood(EyeMood value);
    void setCarrying(bool value);
    void setActivity(QStringList lines);
    void setLastArtifact(std::optional<QString> value);
    void setPendingQuestion(std::optional<PendingQuestion> value);
    void setSleeping(bool value);
    void setMessages(QList<ChatMessage> value);
    void appendMessage(ChatMessage::Role role, const QString& text,
                       std::optional<QString> artifactPath = std::nullopt);
    // An utterance of the mascot outside a turn: appended, shown in the bubble and saved.
    void say(const QString& text);
    void addActivity(const QString& line);
    void bumpMicroToken();

    // The turn (MascotTurn.cpp).
    QCoro::Task<> runTurn(QString text);
    QCoro::Task<TurnOutcome> converse(CancellationTokenPtr token);
    void finishTurn(const TurnOutcome& outcome);
    QString systemPrompt() const;
    QJsonArray requestMessages() const;
    QString toolRoot() const;

    // The turn's token is still the running one: the turn was not reset or replaced.
    bool isCurrentTurn(const CancellationTokenPtr& token) const { return turnToken == token; }

    // The chat tools (ChatToolRunner.cpp).
    ToolContext toolContext(const QString& root, CancellationTokenPtr token);
    ToolCallHooks toolHooks(CancellationTokenPtr token);

    QCoro::Task<> runMemoryUpdate(QStringList existingNotes, QString transcript);
    QCoro::Task<> sleepAndDream();

    // Idle life (MascotIdle.cpp).
    void armIdleTimer();
    void armBlinkTimer();
    void armMotionTimer();
    void talkTick();
    void showIfCurrent(int token, const QImage& frame);
    void giveIdleGreeting();
    void offerSleep();
    void sleepTalk(const QString& text);

    ExpressionStore& sprites;
    AppConfig settings;
    ChatLogStore& chatLog;
    PersonaStore& persona;
    SleepManager& sleepCycle;
    const Clock& clock;
    RandomSource& random;
    Scheduler& scheduler;
    const PointerSource& pointer;
    OpenAIClient client;

    std::optional<QImage> shownImage;
    std::optional<QString> reply;
    bool thinking = false;
    QList<ChatMessage> conversation;
    EyeMood mood = EyeMood::normal;
    bool carried = false;
    QStringList activity;
    std::optional<QString> artifact;
    std::optional<PendingQuestion> question;
    int pops = 0;
    bool sleeping = false;
    std::optional<QString> unsaved;

    bool chatShown = false;
    bool greetingEnabled = true;
    bool strollRunning = false;
    std::unique_ptr<TimerHandle> idleTimer;
    std::unique_ptr<TimerHandle> blinkTimer;
    std::unique_ptr<TimerHandle> talkTimer;
    std::unique_ptr<TimerHandle> motionTimer;
    std::unique_ptr<TimerHandle> revertWork;
    QDateTime lastInteraction;
    std::optional<qint64> baseSprite;
    std::optional<QImage> baseSpriteImage;
    int talkPhase = 0;
    int microToken = 0;
    std::optional<AnswerWait> questionContinuation;
    std::function<void(const QString&)> pendingQuestionHandler;
    QPointF lastMousePos{-9999, -9999};
    QDateTime lastMouseMovedTime;
    bool idleGreetDelivered = false;
    CancellationTokenPtr turnToken;
    QUuid session;
    QDateTime sessionStartedAt;
    std::optional<QString> summary;
    qsizetype summaryCovered = 0;
    qsizetype memoryUserTurns = 0;
    bool memoryInFlight = false;
    int sleepTalkCount = 0;
};

}  // namespace kiroa
