#pragma once

#include "config/AppConfig.h"
#include "conversation/AnswerWait.h"
#include "history/ChatMessage.h"
#include "history/ChatSession.h"
#include "llm/CancellationToken.h"
#include "llm/OpenAIClient.h"
#include "persona/MascotCharacter.h"

#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kiroa {

class ChatLogStore;
class Clock;
class PersonaStore;
class SleepManager;
class SpriteAnimator;
struct ToolCallHooks;
struct ToolContext;

// The conversation with her: the messages and their session on disk, the turn with its tool
// rounds, the context summary and memory notes, questions put to the user, the turn's activity
// lines, last reply and artifact. Her face follows through the SpriteAnimator.
//
// Everything runs on the main thread. A turn is one coroutine with its own cancellation token;
// a reset or a loaded session cancels it, and a turn that is no longer current changes nothing.
class Conversation final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QString> lastReply READ lastReply NOTIFY lastReplyChanged)
    Q_PROPERTY(bool isThinking READ isThinking NOTIFY isThinkingChanged)
    Q_PROPERTY(QList<kiroa::ChatMessage> messages READ messages NOTIFY messagesChanged)
    Q_PROPERTY(QStringList activityLog READ activityLog NOTIFY activityLogChanged)
    Q_PROPERTY(std::optional<QString> lastArtifact READ lastArtifact NOTIFY lastArtifactChanged)
    Q_PROPERTY(std::optional<kiroa::PendingQuestion> pendingQuestion READ pendingQuestion NOTIFY
                   pendingQuestionChanged)
    Q_PROPERTY(std::optional<QString> saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    static constexpr int maxRounds = 16;
    static constexpr qsizetype maxContextMessages = 16;
    static constexpr qsizetype maxActivityLines = 8;
    static constexpr int memoryUpdateEvery = 12;

    // A message sent while she sleeps goes to this first; it returns whether the message was
    // answered in her sleep (the turn then does not run).
    using SleepTalk = std::function<bool(const QString& text)>;

    Conversation(const MascotCharacter& character, AppConfig config, SpriteAnimator& animator,
                 ChatLogStore& logStore, PersonaStore& personaStore, SleepManager& sleepManager,
                 const Clock& clock, QObject* parent = nullptr);
    ~Conversation() override;

    // Published state, in the order views read it.
    const std::optional<QString>& lastReply() const { return m_lastReply; }
    bool isThinking() const { return m_thinking; }
    const QList<ChatMessage>& messages() const { return m_messages; }
    const QStringList& activityLog() const { return m_activityLog; }
    // The path of the last file the turn produced.
    const std::optional<QString>& lastArtifact() const { return m_lastArtifact; }
    const std::optional<PendingQuestion>& pendingQuestion() const { return m_pendingQuestion; }
    // The line that says the conversation could not be saved; absent once a save succeeds.
    const std::optional<QString>& saveProblem() const { return m_saveProblem; }

    const AppConfig& config() const { return m_config; }
    const MascotCharacter& character() const { return m_character; }
    // The name she goes by: the configured persona name, else her character's.
    QString personaName() const { return m_character.personaName(m_config); }
    OpenAIClient& client() { return m_client; }

    QUuid sessionID() const { return m_sessionID; }
    const std::optional<QString>& contextSummary() const { return m_contextSummary; }
    qsizetype contextSummaryCoveredCount() const { return m_contextSummaryCoveredCount; }
    qsizetype lastMemoryUpdateUserTurns() const { return m_lastMemoryUpdateUserTurns; }
    bool memoryUpdateInFlight() const { return m_memoryUpdateInFlight; }
    // A turn's coroutine is running (it may be waiting for an answer to a question).
    bool turnRunning() const { return m_turnToken != nullptr; }

    void setSleepTalk(SleepTalk sleepTalk) { m_sleepTalk = std::move(sleepTalk); }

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
    // Starts a new conversation; the current one stays in the history.
    void resetConversation();
    // The stop button: the running turn ends as cancelled ("（停止したよ）") and the
    // conversation goes on.
    void cancelTurn();
    // Continues a past conversation.
    void loadSession(const ChatSession& chatSession);
    void appendMessage(ChatMessage::Role role, const QString& text,
                       std::optional<QString> artifactPath = std::nullopt);
    // An utterance of hers outside a turn: appended and shown in the bubble (not yet saved).
    void say(const QString& text);
    // The thinking state with these activity lines, while no turn runs: a picture of her at work.
    void showThinking(QStringList activity);
    void persistSession();
    // The last file written says whether the conversation is saved.
    void noteSaveOutcome(const QUuid& id, bool written);

    // Context summary and memory notes. The summary is awaited by the turn (whose token aborts
    // it); the memory update runs on its own, at most one at a time.
    QCoro::Task<> updateSummaryIfNeeded(CancellationTokenPtr token = {});
    void considerMemoryUpdate();
    // Two or three lines on the user's tendencies; empty when nothing came back.
    QCoro::Task<QString> analyzeConversation();

    // Questions put to the user: the asking coroutine resumes with the answer, or with
    // "（キャンセルされました）" when the question is cancelled.
    QCoro::Task<QString> askUser(QString questionText, QStringList options);
    // A question outside a turn: `onAnswer` hears the answer; a cancelled one hears nothing.
    void putQuestion(PendingQuestion question, std::function<void(const QString&)> onAnswer);
    void answerQuestion(const QString& text);
    void cancelQuestion();

signals:
    void routingChanged();
    void lastReplyChanged();
    void isThinkingChanged();
    void messagesChanged();
    void activityLogChanged();
    void lastArtifactChanged();
    void pendingQuestionChanged();
    void saveProblemChanged();
    // A turn's coroutine ended (finished, failed, cancelled or dropped).
    void turnEnded();
    // The user did something with her: sent a message or continued a past conversation.
    void interacted();

    // Requests to the owner: the window opens the chat; the shell opens the connections page.
    void chatOpenRequested(bool open);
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
    void setLastReply(std::optional<QString> value);
    void setThinking(bool value);
    void setActivityLog(QStringList lines);
    void setLastArtifact(std::optional<QString> value);
    void setPendingQuestion(std::optional<PendingQuestion> value);
    void setMessages(QList<ChatMessage> value);
    void addActivity(const QString& line);
    // Cancels the running turn and question and saves the conversation before another replaces
    // it.
    void leaveConversation();

    // The turn (ConversationTurn.cpp).
    QCoro::Task<> runTurn(QString text);
    QCoro::Task<TurnOutcome> converse(CancellationTokenPtr token);
    void finishTurn(const TurnOutcome& outcome);
    QString systemPrompt() const;
    QJsonArray requestMessages() const;
    QString toolRoot() const;

    // The turn's token is still the running one: the turn was not reset or replaced.
    bool isCurrentTurn(const CancellationTokenPtr& token) const { return m_turnToken == token; }

    // The chat tools (ChatToolRunner.cpp).
    ToolContext toolContext(const QString& root, CancellationTokenPtr token);
    ToolCallHooks toolHooks(CancellationTokenPtr token);

    QCoro::Task<> runMemoryUpdate(QStringList existingNotes, QString transcript);
    // The transcript of the first `count` messages, for the context summary.
    const QString& summaryTranscript(qsizetype count);

    MascotCharacter m_character;
    AppConfig m_config;
    SpriteAnimator& m_animator;
    ChatLogStore& m_logStore;
    PersonaStore& m_personaStore;
    SleepManager& m_sleepManager;
    const Clock& m_clock;
    OpenAIClient m_client;
    SleepTalk m_sleepTalk;

    std::optional<QString> m_lastReply;
    bool m_thinking = false;
    QList<ChatMessage> m_messages;
    QStringList m_activityLog;
    std::optional<QString> m_lastArtifact;
    std::optional<PendingQuestion> m_pendingQuestion;
    std::optional<QString> m_saveProblem;

    std::optional<AnswerWait> m_questionContinuation;
    std::function<void(const QString&)> m_questionHandler;
    CancellationTokenPtr m_turnToken;
    QUuid m_sessionID;
    QDateTime m_sessionStartedAt;
    std::optional<QString> m_contextSummary;
    qsizetype m_contextSummaryCoveredCount = 0;
    // The transcript of the first m_summaryTranscriptCount messages: the summary's window only
    // moves on, so each summary adds the lines of the messages that left the window since the
    // last. Dropped whenever the messages are replaced.
    QString m_summaryTranscript;
    qsizetype m_summaryTranscriptCount = 0;
    qsizetype m_lastMemoryUpdateUserTurns = 0;
    bool m_memoryUpdateInFlight = false;
};

}  // namespace kiroa
