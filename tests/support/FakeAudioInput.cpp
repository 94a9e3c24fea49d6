/*
 * Implements the test's microphone. Each recorder it creates writes fileBytes to its path at once
 * and reports into a shared FakeRecording. The test keeps that record through recordings and can
 * inspect it even after the recorder is gone.
 */
#include "support/FakeAudioInput.h"

#include <QFile>
#include <QTimer>

#include <qcoro/qcorosignal.h>

namespace kiroa::test {
namespace {

class FakeRecorder final : public AudioRecorder {
public:
    FakeRecorder(std::shared_ptr<FakeRecording> state, bool fail)
        : state(std::move(state)), fail(fail) {}
    // Destroying the recorder counts as stopping, so a dropped recorder is visible in its record.
    ~FakeRecorder() override { state->stopped = true; }
    bool record() override {
        state->recording = !fail;
        return !fail;
    }
    QCoro::Task<> finish() override {
        state->finished = true;
        co_return;
    }
    // Returns whatever seconds the test has stored in the shared state.
    double currentTime() const override { return state->seconds; }

private:
    std::shared_ptr<FakeRecording> state;
    bool fail;
};

}  // namespace

void FakeAudioInput::answerPermission(bool granted) {
    // The signal goes out through the event loop, so a held request resumes only once events are
    // processed, not inside this call.
    permission = granted;
    // Later, like the answer of a permission dialog.
    QTimer::singleShot(0, this, &FakeAudioInput::permissionAnswered);
}

QCoro::Task<bool> FakeAudioInput::requestPermission() {
    ++permissionRequests;
    if (holdPermission) {
        // Subscribes before suspending. The task resumes on the next permissionAnswered and
        // returns whatever permission holds at that moment.
        auto answered = qCoro(this, &FakeAudioInput::permissionAnswered);
        co_await answered;
    }
    co_return permission;
}

std::unique_ptr<AudioRecorder> FakeAudioInput::createRecorder(
    const QString& path, const AudioRecordingSettings& settings) {
    if (failCreation)
        return nullptr;
    QFile file(path);
    // If the file cannot be opened or fully written, no recorder is returned and nothing is added
    // to recordings.
    if (!file.open(QIODevice::WriteOnly) || file.write(fileBytes) != fileBytes.size())
        return nullptr;
    auto state = std::make_shared<FakeRecording>();
    state->path = path;
    state->settings = settings;
    recordings.push_back(state);
    return std::make_unique<FakeRecorder>(state, failRecord);
}

}  // namespace kiroa::test
