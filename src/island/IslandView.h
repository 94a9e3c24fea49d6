#pragma once

#include <QColor>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

namespace kiroa {

class BubbleInputField;
class IslandModel;
struct MascotCharacter;
class Conversation;
class MicButton;
class PixelEyesView;
class PointerMotionWatch;
class PointerSource;
class Scheduler;
class ScreenInfo;
class SpriteAnimator;
class VoiceInput;

// What the island's eyes and hint timer need from the desktop; tests hand in fakes.
struct IslandDesktop {
    const ScreenInfo& screens;
    const PointerSource& pointer;
    Scheduler& scheduler;
    // Lets the eyes rest while the pointer does; without it they look 30 times a second.
    PointerMotionWatch* pointerMotion = nullptr;
};

// The content of the island: a black plate hanging from the top edge (square top corners,
// rounded bottom ones) showing her eyes when collapsed; expanded, a header with the eyes, her
// name and three buttons, her latest reply (or what she is doing), and the input row with the
// microphone. It reports its text field's focus through the model's `editing` and acts through
// the engine's operations and its own request signals.
class IslandView final : public QWidget {
    Q_OBJECT

public:
    IslandView(IslandModel& model, Conversation& conversation, SpriteAnimator& animator,
               VoiceInput& voice, const MascotCharacter& character, IslandDesktop desktop,
               QWidget* parent = nullptr);

    // The size of the expanded content; the window reveals it as it grows.
    void setExpandedSize(QSize size);
    // The agent button is hidden until the application has an agent window to open.
    void setAgentAvailable(bool available);
    // Gives the keyboard to the text field.
    void focusInput();
    // Whether the content fades in as the island opens or closes (off with reduced motion).
    void setAnimated(bool animated) { fades = animated; }

    const std::optional<QString>& voiceHint() const { return hint; }
    // Sends typed or spoken text: trimmed, and nothing when that leaves it empty.
    void submit(const QString& text);

    PixelEyesView& collapsedEyes() const { return pillEyes; }

signals:
    void sendRequested(const QString& text);
    void showMascotRequested();
    void openAgentRequested();
    void showMenuRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildExpanded();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildReplyArea(QWidget* parent);
    QWidget* buildInputRow(QWidget* parent);
    PixelEyesView* makeEyes(QWidget* parent);
    void updateExpanded();
    void updateReplyArea();
    void updateMood();
    void placeContent();
    void showVoiceFailure();

    IslandModel& model;
    Conversation& conversation;
    SpriteAnimator& animator;
    VoiceInput& voice;
    IslandDesktop desktop;
    QColor accent;
    QColor cheek;
    std::optional<QString> hint;
    QSize expandedSize{360, 228};
    bool fades = false;

    PixelEyesView& pillEyes;
    QWidget* expandedContent = nullptr;
    PixelEyesView* headerEyes = nullptr;
    QToolButton* agentButton = nullptr;
    QStackedWidget* replyArea = nullptr;
    QLabel* replyText = nullptr;
    QLabel* voiceHintLabel = nullptr;
    BubbleInputField* input = nullptr;
    MicButton* mic = nullptr;
};

}  // namespace kiroa
