#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kiroa {

// Linear PCM settings of a recording.
struct AudioRecordingSettings {
    int sampleRate = 24000;
    int channelCount = 1;
    int bitDepth = 16;
    bool isFloat = false;
    bool isBigEndian = false;

    bool operator==(const AudioRecordingSettings&) const = default;
};

// One recording into one WAV file. Destroying a recorder stops it at once and leaves its file
// unfinished (for the owner to delete).
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    // Starts capturing; false when the device does not start.
    virtual bool record() = 0;
    // Stops capturing once every sample captured so far has reached the file, then completes
    // the file, its header sizes included. Call it once.
    virtual QCoro::Task<> finish() = 0;
    // Seconds of audio captured so far, by the audio device's clock: samples still on their way
    // to the file count.
    virtual double currentTime() const = 0;
};

// The platform's microphone: its permission and its recorders. Main thread only.
class AudioInput {
public:
    virtual ~AudioInput() = default;
    // Whether the microphone may be used, asking the user where the platform wants that.
    virtual QCoro::Task<bool> requestPermission() = 0;
    // Connects to the audio server ahead of the first recording, so that it starts at once.
    virtual void warmUp() {}
    // A recorder writing to a new WAV file at `path`, or nullptr (and no file) when none can be
    // made for these settings.
    virtual std::unique_ptr<AudioRecorder> createRecorder(
        const QString& path, const AudioRecordingSettings& settings) = 0;
};

// The default audio input device through Qt Multimedia. Linux asks no one for microphone access:
// the permission is granted when an audio input device exists.
std::unique_ptr<AudioInput> makeAudioInput();

}  // namespace kiroa
