#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <functional>

namespace kiroa {

class VoiceInput;

// The round push-to-talk button: holding it down records, letting go transcribes and hands the
// text over. While recording it shows a red waveform with a breathing ring behind it. Several
// buttons and the hotkey may share one VoiceInput.
class MicButton final : public QAbstractButton {
    Q_OBJECT

public:
    MicButton(VoiceInput& voice, QColor accent, QWidget* parent = nullptr);

    // A non-empty transcription.
    std::function<void(const QString&)> onText;
    // The hold produced no text.
    std::function<void()> onEmpty;

    // Blocks new presses (a reply is being produced); a hold in progress still ends normally.
    void setInputDisabled(bool disabled);

    // The ring's scale while recording, between 1.1 and 1.7.
    double ringScale() const;

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void pressChanged(bool pressed);
    void recordingChanged(bool recording);
    void release();

    VoiceInput& voice;
    QColor accent;
    bool holding = false;
    QVariantAnimation pulse;
    QVariantAnimation recordingMix;
};

}  // namespace kiroa
