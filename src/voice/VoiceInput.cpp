/*
 * Records push-to-talk speech to a temporary WAV file and turns it into text through the gateway's
 * transcription endpoint. start() asks for microphone permission in a coroutine and starts the
 * recorder. stopAndTranscribe() waits for that start if it is still pending and stops the
 * recorder. It drops takes that are too short or have no route, then uploads the file and deletes
 * it. The start state, the recording flag and the transcription count tie the two calls together,
 * and their changes are announced through signals.
 */
#include "voice/VoiceInput.h"

#include "llm/ClientErrors.h"
#include "llm/GatewayAnswers.h"
#include "llm/GatewayRequest.h"
#include "llm/ModelRouter.h"
#include "llm/TranscriptionForm.h"
#include "persona/MascotCharacter.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUuid>

#include <qcoro/qcorosignal.h>

#include <utility>

namespace kiroa {
namespace {

QString newUpperUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// A fresh UUID per take keeps recordings in the shared temporary folder from colliding.
QString newRecordingPath() {
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("kiroa_voice_") + newUpperUuid() + QStringLiteral(".wav"));
}

// Trimmed text equal to one of the ignored phrases counts as nothing heard and becomes empty.
QString cleanTranscript(const QString& text) {
    const QString trimmed = text.trimmed();
    if (VoiceInput::ignoredTranscripts().contains(trimmed))
        return QString();
    return trimmed;
}

}  // namespace

const QStringList& VoiceInput::ignoredTranscripts() {
    // Only whole transcripts are matched; a phrase inside a longer transcript is kept.
    static const QStringList phrases = {
        QStringLiteral("ご視聴ありがとうございました"),
        QStringLiteral("ご視聴ありがとうございました。"),
        QStringLiteral("最後までご視聴いただきありがとうございました"),
        QStringLiteral("最後までご視聴いただきありがとうございました。"),
        QStringLiteral("チャンネル登録お願いします"),
        QStringLiteral("チャンネル登録よろしくお願いします"),
    };
    return phrases;
}

const AudioRecordingSettings& VoiceInput::recorderSettings() {
    // 24 kHz mono, 16-bit signed little-endian integer PCM: 48,000 bytes per second of speech.
    static const AudioRecordingSettings settings{.sampleRate = 24000,
                                                 .channelCount = 1,
                                                 .bitDepth = 16,
                                                 .isFloat = false,
                                                 .isBigEndian = false};
    return settings;
}

VoiceInput::VoiceInput(AppConfig config, std::unique_ptr<AudioInput> audio, QObject* parent)
    : QObject(parent), appConfig(std::move(config)), audio(std::move(audio)) {
    // Single-shot: it fires at most once per take; beginRecording starts it and stopAndTranscribe
    // stops it.
    limitTimer.setSingleShot(true);
    connect(&limitTimer, &QTimer::timeout, this, &VoiceInput::recordingLimitReached);
}

void VoiceInput::setRecordingLimit(std::chrono::milliseconds limit) {
    // Takes effect at the next recording start; a timer already running keeps its interval.
    recordingLimit = limit;
}

VoiceInput::~VoiceInput() {
    // Without a recorder there is no take in progress whose file this object still owns; with one,
    // the recorder is released before its file is removed.
    if (!recorder)
        return;
    recorder.reset();
    if (fileURL)
        QFile::remove(*fileURL);
}

std::optional<QString> VoiceInput::unavailableReason() const {
    if (ModelRouter::shared().isAvailable(ModelRole::transcribe))
        return std::nullopt;
    return QStringLiteral(
        "音声入力には音声認識（transcribe）の接続が必要だよ。メニューの「接続…」で設定してね");
}

void VoiceInput::noteRoutingChanged() {
    emit unavailableReasonChanged();
}

void VoiceInput::start() {
    // A press while a start is pending, or finished but not yet collected by stopAndTranscribe, or
    // while recording is ignored.
    if (startTask != StartState::none || recording)
        return;
    if (const std::optional<QString> reason = unavailableReason()) {
        emit startRefused(*reason);
        return;
    }
    startTask = StartState::pending;
    // The returned task is not awaited; its outcome is reported through startFinished.
    beginRecording();
}

QCoro::Task<> VoiceInput::beginRecording() {
    const QPointer<VoiceInput> self(this);
    const bool granted = co_await requestPermission();
    // The object may be destroyed while permission is asked; the QPointer tells, and nothing of it
    // is then touched.
    if (!self)
        co_return;

    if (!granted) {
        markUnavailable();
    } else {
        const QString path = newRecordingPath();
        std::unique_ptr<AudioRecorder> created = audio->createRecorder(path, recorderSettings());
        // A recorder that cannot be created or cannot start counts as no microphone, and its file
        // is removed.
        if (created && created->record()) {
            recorder = std::move(created);
            fileURL = path;
            setRecording(true);
            limitTimer.start(recordingLimit);
        } else {
            created.reset();
            QFile::remove(path);
            markUnavailable();
        }
    }
    // Set to finished in every branch, so a release waiting in stopAndTranscribe always wakes up
    // on startFinished.
    startTask = StartState::finished;
    emit startFinished();
}

QCoro::Task<std::optional<QString>> VoiceInput::stopAndTranscribe() {
    const QPointer<VoiceInput> self(this);
    if (startTask == StartState::pending) {
        // A release that comes while the start still waits for the permission waits for it.
        auto finished = qCoro(this, &VoiceInput::startFinished);
        co_await finished;
        if (!self)
            co_return std::nullopt;
    }
    // Reset for the next press, whether or not the start produced a recording.
    startTask = StartState::none;
    if (!recording || !recorder || !fileURL)
        co_return std::nullopt;

    // With both the path and the recorder taken out, a new take gets its own path and the
    // destructor leaves this file to this call.
    const QString path = *std::exchange(fileURL, std::nullopt);
    // Read while the recorder is still held; it is compared with minDuration below.
    const double length = recorder->currentTime();
    std::unique_ptr<AudioRecorder> stopping = std::move(recorder);
    limitTimer.stop();
    setRecording(false);

    // A route lost during the take, or a take shorter than minDuration, is dropped without an
    // upload.
    if (unavailableReason() || length < minDuration) {
        stopping.reset();
        QFile::remove(path);
        co_return std::nullopt;
    }

    // Counted before the file is finished, so isTranscribing turns true as soon as the recording
    // stops.
    countTranscription(+1);
    co_await stopping->finish();
    stopping.reset();
    std::optional<QString> text;
    // If the object died during finish(), no upload is made and the count is left alone, but the
    // file is still removed.
    if (self) {
        try {
            QString uploaded = path;
            text = co_await transcribe(std::move(uploaded));
        } catch (...) {
            // Every failure ends without text.
        }
    }
    QFile::remove(path);
    if (self)
        countTranscription(-1);
    co_return text;
}

QCoro::Task<bool> VoiceInput::requestPermission() {
    co_return co_await audio->requestPermission();
}

QCoro::Task<QString> VoiceInput::transcribe(QString filePath) {
    const LLMEndpoint endpoint = ModelRouter::shared().endpoint(ModelRole::transcribe);
    // An unusable endpoint throws; stopAndTranscribe turns that, like every failure, into no text.
    if (!endpoint.usable())
        throw endpoint.switchedOff ? OpenAIError::switchedOff()
                                   : OpenAIError::noAPIKey(endpoint.configProblem);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw UnreadableRecording();
    const QByteArray wav = file.readAll();
    // A read error after a successful open is reported the same as a failed open.
    if (file.error() != QFileDevice::NoError)
        throw UnreadableRecording();
    file.close();

    // A fresh random boundary for each upload.
    const QByteArray boundary = QByteArrayLiteral("kiroa-") + newUpperUuid().toLatin1();
    GatewayPost post{
        .endpoint = endpoint,
        .path = QStringLiteral("/audio/transcriptions"),
        .contentType = "multipart/form-data; boundary=" + boundary,
        .body = transcriptionForm(boundary, endpoint.model, transcriptionPrompt(), wav),
        .timeout = std::chrono::seconds(60),
        .errorExcerptBytes = 200,
    };
    const QByteArray reply = co_await postToGateway(std::move(post));
    co_return cleanTranscript(transcriptionAnswerText(reply, endpoint.apiKey));
}

QString VoiceInput::transcriptionPrompt() const {
    QString prompt = QStringLiteral("日本語の話し言葉です。適切に句読点を補ってください。");
    prompt += QStringLiteral("相手はAIアシスタント「") + personaNameFor(appConfig) +
              QStringLiteral("」。");
    // The voice hints, a list of proper nouns and terms, are added only when set and not empty.
    if (appConfig.voiceHints && !appConfig.voiceHints->isEmpty())
        prompt += QStringLiteral("固有名詞・専門用語: ") + *appConfig.voiceHints + u'。';
    return prompt;
}

void VoiceInput::setRecording(bool value) {
    // Emits only on a real change.
    if (recording == value)
        return;
    recording = value;
    emit isRecordingChanged(value);
}

void VoiceInput::countTranscription(int change) {
    // The signal fires only when isTranscribing() itself changes, not on every change of the
    // count.
    const bool before = isTranscribing();
    transcriptions += change;
    if (isTranscribing() != before)
        emit isTranscribingChanged(isTranscribing());
}

void VoiceInput::markUnavailable() {
    // Nothing in this file sets the flag back to true once it is false.
    if (!availableFlag)
        return;
    availableFlag = false;
    emit availableChanged(false);
}

}  // namespace kiroa
