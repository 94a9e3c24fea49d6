#pragma once

#include "platform/AudioRecorder.h"

#include <QFile>
#include <QTimer>

#include <memory>
#include <vector>

#include <qcoro/qcorosignal.h>

namespace kiroa::test {

// What happened to one recorder the fake made.
struct FakeRecording {
    QString path;
    AudioRecordingSettings settings;
    // What the recorder reports as its current time; the test moves it.
    double seconds = 0.0;
    bool recording = false;
    bool stopped = false;
};

// The microphone seam: answers the permission at once or when the test says so, and makes
// recorders that write `fileBytes` to their file at once.
class FakeAudioInput final : public AudioInput {
public:
    bool permission = true;
    // The permission request waits for answerPermission().
    bool holdPermission = false;
    bool failCreation = false;
    bool failRecord = false;
    int permissionRequests = 0;
    QByteArray fileBytes =
        QByteArrayLiteral("RIFF\x24\x00\x00\x00WAVEfmt fake-samples\r\n--\x00\xff");
    std::vector<std::shared_ptr<FakeRecording>> recordings;

    FakeAudioInput() { answer.setSingleShot(true); }

    void answerPermission(bool granted) {
        permission = granted;
        answer.start(0);
    }

    QCoro::Task<bool> requestPermission() override {
        ++permissionRequests;
        if (holdPermission) {
            auto answered = qCoro(&answer, &QTimer::timeout);
            co_await answered;
        }
        co_return permission;
    }

    std::unique_ptr<AudioRecorder> createRecorder(const QString& path,
                                                  const AudioRecordingSettings& settings) override {
        if (failCreation)
            return nullptr;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes) != fileBytes.size())
            return nullptr;
        auto state = std::make_shared<FakeRecording>();
        state->path = path;
        state->settings = settings;
        recordings.push_back(state);
        return std::make_unique<Recorder>(state, failRecord);
    }

private:
    class Recorder final : public AudioRecorder {
    public:
        Recorder(std::shared_ptr<FakeRecording> state, bool fail)
            : state(std::move(state)), fail(fail) {}
        bool record() override {
            state->recording = !fail;
            return !fail;
        }
        void stop() override { state->stopped = true; }
        double currentTime() const override { return state->seconds; }

    private:
        std::shared_ptr<FakeRecording> state;
        bool fail;
    };

    QTimer answer;
};

}  // namespace kiroa::test
