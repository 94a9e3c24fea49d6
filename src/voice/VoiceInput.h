#pragma once

#include "config/AppConfig.h"
#include "platform/AudioRecorder.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kiroa {

// The recording could not be read for the upload.
class UnreadableRecording final : public std::runtime_error {
public:
    UnreadableRecording() : std::runtime_error("the recording cannot be read") {}
};

// Push-to-talk: records the microphone while the control is held, then uploads the WAV file to
// the transcription endpoint and hands back the cleaned text. Never reports an error: every
// failure ends in "no text", and the temporary file is deleted whatever happens. Main thread.
class VoiceInput final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isTranscribing READ isTranscribing NOTIFY isTranscribingChanged)
    Q_PROPERTY(bool available READ available NOTIFY availableChanged)

public:
    // Recordings shorter than this many seconds are discarded.
    static constexpr double minDuration = 0.4;
    // The longest recording. A key that sticks or a release that never arrives would otherwise
    // record until the disk is full and then upload it all; five minutes is far beyond anything
    // said in one breath yet only about 14 MB of audio.
    static constexpr std::chrono::minutes maxDuration{5};
    // Phrases the transcription model invents for silence; a transcript equal to one of them
    // counts as nothing heard.
    static const QStringList& ignoredTranscripts();
    static const AudioRecordingSettings& recorderSettings();

    VoiceInput(AppConfig config, std::unique_ptr<AudioInput> audio, QObject* parent = nullptr);
    // A recording still running is stopped and its file deleted.
    ~VoiceInput() override;

    bool isRecording() const { return recording; }
    // True while at least one upload is in flight (a new recording may be released before the
    // previous transcription has come back).
    bool isTranscribing() const { return transcriptions > 0; }
    // False once the microphone was refused or no recorder could be made; stays false.
    bool available() const { return availableFlag; }
    const AppConfig& config() const { return appConfig; }
    // Readies the microphone for the first recording (the owner calls it once the start is over).
    void warmUp() { audio->warmUp(); }
    // Replaces `maxDuration` for the recordings started from now on.
    void setRecordingLimit(std::chrono::milliseconds limit);

    // Why speech cannot be turned into text now (no transcription connection), or nothing.
    std::optional<QString> unavailableReason() const;
    // The router was configured anew; the reason may have changed.
    void noteRoutingChanged();

    // Starts recording in the background (permission, then the recorder); does nothing while a
    // start is pending or a recording runs. Without a transcription connection nothing is
    // recorded and startRefused tells why, before the user has said a word.
    void start();
    // Waits for a pending start, stops the recording and transcribes it. nullopt when nothing
    // was recorded, the recording was too short, no credentials are configured or the
    // transcription failed; "" when nothing usable was heard.
    QCoro::Task<std::optional<QString>> stopAndTranscribe();
    QCoro::Task<bool> requestPermission();
    // Uploads the WAV file and returns the cleaned transcript; throws ClientError or
    // UnreadableRecording.
    QCoro::Task<QString> transcribe(QString filePath);
    QString transcriptionPrompt() const;

signals:
    void isRecordingChanged(bool isRecording);
    void isTranscribingChanged(bool isTranscribing);
    void availableChanged(bool available);
    void unavailableReasonChanged();
    void startRefused(const QString& reason);
    // The background start has finished, whether or not a recording runs.
    void startFinished();
    // The recording has run for its longest allowed time. Whoever holds the control ends the
    // hold as if it had been let go, which sends what was said.
    void recordingLimitReached();

private:
    enum class StartState { none, pending, finished };

    QCoro::Task<> beginRecording();
    void setRecording(bool value);
    void countTranscription(int change);
    void markUnavailable();

    AppConfig appConfig;
    std::unique_ptr<AudioInput> audio;
    std::unique_ptr<AudioRecorder> recorder;
    std::optional<QString> fileURL;
    // The start set by `start()` stays until a release consumes it, so a second press before
    // that release does nothing.
    StartState startTask = StartState::none;
    bool recording = false;
    int transcriptions = 0;
    bool availableFlag = true;
    QTimer limitTimer;
    std::chrono::milliseconds recordingLimit = maxDuration;
};

}  // namespace kiroa
