#pragma once

#include "platform/AudioRecorder.h"

#include <QObject>

#include <memory>
#include <vector>

namespace kiroa::test {

// What happened to one recorder the fake made.
struct FakeRecording {
    QString path;
    AudioRecordingSettings settings;
    // What the recorder reports as its current time; the test moves it.
    double seconds = 0.0;
    bool recording = false;
    // Capturing has ended, the recorder finished or dropped.
    bool stopped = false;
    // The file was completed for the upload.
    bool finished = false;
};

// The microphone seam: answers the permission at once or when the test says so, and makes
// recorders that write `fileBytes` to their file at once.
class FakeAudioInput final : public QObject, public AudioInput {
    Q_OBJECT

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

    void answerPermission(bool granted);

    QCoro::Task<bool> requestPermission() override;
    std::unique_ptr<AudioRecorder> createRecorder(const QString& path,
                                                  const AudioRecordingSettings& settings) override;

signals:
    void permissionAnswered();
};

}  // namespace kiroa::test
