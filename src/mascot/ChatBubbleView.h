#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace kiroa {

class BubbleInputField;
class BubbleStatusArea;
class ChoiceRow;
class FileRevealer;
class BubbleViewState;
class Conversation;
class MessageRow;
class MicButton;
class VoiceInput;

// The buttons that open a window of their own.
enum class WindowButton { history, island, agent };

// The speech bubble: a dark plate with the character's name tag, header buttons, the
// conversation with links to the files she made, a status area (her question with its choices,
// the working indicator with its activity lines, recording and transcribing) and the input row
// with the microphone. It reads the conversation and the voice input and acts only through
// their operations and its own request signals. A new message adds its row; the rows shown stay
// as they are.
class ChatBubbleView final : public QWidget {
    Q_OBJECT

public:
    // The plate's fill: a deep night blue, nearly opaque.
    static QColor windowFill();
    // How far the name tag rises above the plate.
    static constexpr int plateOverhang = 9;
    static constexpr int outerPadding = 6;

    ChatBubbleView(Conversation& conversation, BubbleViewState& viewState, VoiceInput& voice,
                   FileRevealer& revealer, QColor accent, QWidget* parent = nullptr);

    // The stop button: ends the reply being produced.
    std::function<void()> onStop;

    // A button whose window does not exist is hidden; none is available until the shell says so.
    void setWindowAvailable(WindowButton button, bool available);

    const std::optional<QString>& voiceHint() const { return hint; }
    // The microphone heard nothing: a hint for two seconds.
    void showVoiceFailure();
    // A line about voice input under the conversation, for `duration`.
    void showVoiceHint(const QString& text, std::chrono::milliseconds duration);
    // Voice input could not start: why, for six seconds.
    void showStartRefusal(const QString& reason);
    // Sends typed or spoken text, or answers her pending question with it.
    void submit(const QString& text);
    // Scrolls the conversation to its end, at once or smoothly.
    void scrollToBottom(bool animated);

signals:
    // The header and input-row buttons that open something outside the bubble.
    void openHistoryRequested();
    void showMenuRequested();
    void toggleIslandRequested(bool on);
    void openAgentRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildInputRow();
    void buildGreeting(QWidget* content);
    // Keeps the rows that still show the conversation's messages, in order, and adds rows for the
    // rest.
    void updateMessages();
    void updateGreeting();
    void updateStatus();
    void updateExpandButton();
    void updateInputRow();
    void followEnd();
    void fitContent();

    Conversation& conversation;
    BubbleViewState& viewState;
    VoiceInput& voice;
    FileRevealer& revealer;
    QColor accent;
    std::optional<QString> hint;
    QElapsedTimer followUntil;
    bool followAnimated = false;

    bool agentAvailable = false;

    QLabel* nameTag = nullptr;
    QToolButton* historyButton = nullptr;
    QToolButton* expandButton = nullptr;
    QToolButton* islandButton = nullptr;
    QScrollArea* messageList = nullptr;
    QVBoxLayout* listLayout = nullptr;
    QLabel* greeting = nullptr;
    ChoiceRow* openConnectionsButton = nullptr;
    QList<MessageRow*> rows;
    BubbleStatusArea* statusArea = nullptr;
    BubbleInputField* input = nullptr;
    MicButton* mic = nullptr;
    QToolButton* agentButton = nullptr;
    QToolButton* stopButton = nullptr;
};

}  // namespace kiroa
