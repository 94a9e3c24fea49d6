#include "mascot/MicButton.h"

#include "mascot/Glyphs.h"
#include "voice/VoiceInput.h"

#include <QPainter>
#include <QPointer>

namespace kiroa {

namespace {

// The label is 22 points square; the widget leaves room around it for the breathing ring.
constexpr int side = 22;
constexpr int room = 32;

QCoro::Task<> deliverTranscription(QPointer<MicButton> button, VoiceInput& voice) {
    const std::optional<QString> text = co_await voice.stopAndTranscribe();
    if (!button)
        co_return;
    if (text && !text->isEmpty()) {
        if (button->onText)
            button->onText(*text);
    } else if (button->onEmpty) {
        button->onEmpty();
    }
}

}  // namespace

MicButton::MicButton(VoiceInput& voice, QColor accent, QWidget* parent)
    : QAbstractButton(parent), voice(voice), accent(accent) {
    setObjectName(QStringLiteral("micButton"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(room, room);
    // The ring breathes between its two sizes, forth and back, for as long as recording lasts.
    pulse.setKeyValueAt(0, 0.0);
    pulse.setKeyValueAt(0.5, 1.0);
    pulse.setKeyValueAt(1, 0.0);
    pulse.setDuration(1200);
    pulse.setEasingCurve(QEasingCurve::InOutSine);
    pulse.setLoopCount(-1);
    recordingMix.setDuration(150);
    recordingMix.setEasingCurve(QEasingCurve::InOutQuad);
    recordingMix.setStartValue(0.0);
    recordingMix.setEndValue(1.0);
    connect(&pulse, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&recordingMix, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { pressChanged(true); });
    connect(this, &QAbstractButton::released, this, [this] { pressChanged(false); });
    connect(&voice, &VoiceInput::isRecordingChanged, this, &MicButton::recordingChanged);
    connect(&voice, &VoiceInput::unavailableReasonChanged, this,
            [this] { recordingChanged(this->voice.isRecording()); });
    // The button may still be held down; its release then finds the hold already ended.
    connect(&voice, &VoiceInput::recordingLimitReached, this, &MicButton::release);
    recordingChanged(voice.isRecording());
}

void MicButton::setInputDisabled(bool disabled) {
    // Qt reports the release of a button disabled while it is down, so the hold still ends.
    setEnabled(!disabled);
}

double MicButton::ringScale() const {
    return 1.1 + 0.6 * pulse.currentValue().toDouble();
}

QSize MicButton::sizeHint() const {
    return {room, room};
}

bool MicButton::hitButton(const QPoint& position) const {
    const int inset = (room - side) / 2;
    return rect().adjusted(inset, inset, -inset, -inset).contains(position);
}

void MicButton::pressChanged(bool pressed) {
    if (pressed) {
        if (!isEnabled())
            return;
        // Without a transcription connection the start only tells why; there is no hold to end.
        holding = !voice.unavailableReason();
        voice.start();
        return;
    }
    release();
}

void MicButton::release() {
    if (!holding)
        return;
    holding = false;
    deliverTranscription(this, voice);
}

void MicButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // A hidden button gets no release; the hold ends here instead.
    if (isDown())
        setDown(false);
    release();
}

void MicButton::recordingChanged(bool recording) {
    const std::optional<QString> reason = voice.unavailableReason();
    setToolTip(recording ? QStringLiteral("離すと送信")
               : reason  ? *reason
                        : QStringLiteral("押している間だけ録音（プッシュトーク）"));
    recordingMix.setDirection(recording ? QAbstractAnimation::Forward
                                        : QAbstractAnimation::Backward);
    if (recordingMix.state() != QAbstractAnimation::Running)
        recordingMix.start();
    if (recording) {
        pulse.start();
    } else {
        pulse.stop();
    }
    update();
}

void MicButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.9);
    const double mix = recordingMix.currentValue().toDouble();
    const QPointF centre = QRectF(rect()).center();
    if (voice.isRecording()) {
        const double ring = 9 * ringScale();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(1, 0.23f, 0.19f, 0.22f));
        painter.drawEllipse(centre, ring, ring);
    }
    const double iconSize = 14 * (1 + 0.18 * mix);
    const QRectF box(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize);
    const bool recording = voice.isRecording();
    QColor colour = recording ? QColor::fromRgbF(1, 0.27f, 0.23f) : accent;
    if (!isEnabled() || voice.unavailableReason())
        colour.setAlphaF(0.4f);
    paintGlyph(painter, recording ? Glyph::waveform : Glyph::microphone, box, colour);
}

}  // namespace kiroa
