#pragma once

#include <QColor>
#include <QElapsedTimer>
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
class FileRevealer;
class MascotState;
class MicButton;
class VoiceInput;

// The speech bubble: a dark plate with the character's name tag, header buttons, the
// conversation with links to the files she made, a status area (her question with its choices,
// the working indicator with its activity lines, recording and transcribing) and the input row
// with the microphone. It reads the engine and the voice input and acts only through their
// operations and the engine's hooks.
class ChatBubbleView final : public QWidget {
    Q_OBJECT

public:
    // The plate's fill: a deep night blue, nearly opaque.
    static QColor windowFill();
    // How far the name tag rises above the plate.
    static constexpr int plateOverhang = 9;
    static constexpr int outerPadding = 6;

    ChatBubbleView(MascotState& state, VoiceInput& voice, FileRevealer& revealer, QColor accent,
                   QWidget* parent = nullptr);

    // The stop button: ends the reply being produced.
    std::function<void()> onStop;

    const std::optional<QString>& voiceHint() const { return hint; }
    // The microphone heard nothing: a hint for two seconds.
    void showVoiceFailure();
    // A line about voice input under the conversation, for `duration`.
    void showVoiceHint(const QString& text, std::chrono::milliseconds duration);
    // Sends typed or spoken text, or answers her pending question with it.
    void submit(const QString& text);
    // Scrolls the conversation to its end, at once or smoothly.
    void scrollToBottom(bool animated);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildInputRow();
    void rebuildMessages();
    void rebuildStatus();
    void updateExpandButton();
    void updateInputRow();
    QWidget* messageRow(const QString& text, bool fromUser, const std::optional<QString>& file);
    QWidget* artifactBlock(const QString& path);
    void followEnd();
    void fitContent();
    // A status line led by a small icon.
    QWidget* iconLine(QWidget* icon, const QString& text, const QString& objectName);
    QLabel* statusLine(const QString& text, const QString& objectName);

    MascotState& state;
    VoiceInput& voice;
    FileRevealer& revealer;
    QColor accent;
    std::optional<QString> hint;
    QElapsedTimer followUntil;
    bool followAnimated = false;

    QLabel* nameTag = nullptr;
    QToolButton* expandButton = nullptr;
    QScrollArea* messageList = nullptr;
    QVBoxLayout* listLayout = nullptr;
    QWidget* statusArea = nullptr;
    QVBoxLayout* statusLayout = nullptr;
    BubbleInputField* input = nullptr;
    MicButton* mic = nullptr;
    QToolButton* agentButton = nullptr;
    QToolButton* stopButton = nullptr;
};

}  // namespace kiroa
