#pragma once

#include "support/ChildProcess.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <thread>

namespace kiroa::test {

// Bytes per second of the speech: 24,000 mono 16-bit samples.
inline constexpr int speechBytesPerSecond = 24000 * 2;

// A PulseAudio server of the test's own (run as any user, root included, with its runtime and
// home folders in a temporary folder) whose default source is a pipe. Once `startSpeaking()`
// is called, a thread writes synthetic speech into the pipe at the pace of a real microphone,
// by its own clock: samples are never early, and those nobody records are lost.
// Clients reach it with PULSE_SERVER = `address()` and XDG_RUNTIME_DIR = `runtimeDir()`.
class PulseAudioWithSpeech final {
public:
    PulseAudioWithSpeech();
    ~PulseAudioWithSpeech();
    PulseAudioWithSpeech(const PulseAudioWithSpeech&) = delete;
    PulseAudioWithSpeech& operator=(const PulseAudioWithSpeech&) = delete;

    bool ready() const { return serverReady; }
    QString address() const { return QStringLiteral("unix:") + socketPath(); }
    QString runtimeDir() const { return path(QStringLiteral("run")); }
    QString serverErrors();

    void startSpeaking();

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString socketPath() const { return path(QStringLiteral("run/native")); }
    QString fifoPath() const { return path(QStringLiteral("speech.fifo")); }

    bool makeSpeech();
    void speak();

    QTemporaryDir dir;
    std::unique_ptr<ChildProcess> server;
    bool serverReady = false;
    QByteArray speech;
    std::thread speaker;
    std::atomic<bool> stopSpeaking = false;
};

}  // namespace kiroa::test
