#include "platform/AudioRecorder.h"
#include "support/ChildProcess.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "voice/VoiceInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <thread>

namespace kiroa {
namespace {

using namespace std::chrono_literals;

constexpr int bytesPerSecond = 24000 * 2;

void processEventsFor(std::chrono::milliseconds duration) {
    test::waitUntil([] { return false; }, duration);
}

// A PulseAudio server of the test's own (run as any user, root included, with its runtime and
// home folders in a temporary folder) whose default source is a pipe. Once `startSpeaking()`
// is called, a thread writes synthetic speech into the pipe at the pace of a real microphone.
class PulseAudioWithSpeech final {
public:
    PulseAudioWithSpeech() {
        QDir(dir.path()).mkpath(QStringLiteral("run"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        QFile(path(QStringLiteral("run")))
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
        if (!makeSpeech())
            return;

        QFile script(path(QStringLiteral("server.pa")));
        if (!script.open(QIODevice::WriteOnly))
            return;
        script.write(QStringLiteral("load-module module-native-protocol-unix auth-anonymous=1 "
                                    "socket=%1\n"
                                    "load-module module-pipe-source source_name=speech file=%2 "
                                    "format=s16le rate=24000 channels=1\n"
                                    "set-default-source speech\n")
                         .arg(socketPath(), fifoPath())
                         .toUtf8());
        script.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("run")));
        environment.remove(QStringLiteral("PULSE_SERVER"));
        // -n: no default script, only the modules above; the server never exits on its own.
        server = std::make_unique<test::ChildProcess>(
            QStringLiteral("pulseaudio"),
            QStringList{QStringLiteral("-n"), QStringLiteral("-F"),
                        path(QStringLiteral("server.pa")), QStringLiteral("--daemonize=no"),
                        QStringLiteral("--system=false"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                        QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error")},
            environment);

        QProcessEnvironment client = environment;
        client.insert(QStringLiteral("PULSE_SERVER"), address());
        serverReady = test::waitUntil(
            [&] {
                return server->isRunning() && QFileInfo::exists(fifoPath()) &&
                       test::runProgram(QStringLiteral("pactl"), {QStringLiteral("info")}, client,
                                        5s) == 0;
            },
            15s);
    }

    ~PulseAudioWithSpeech() {
        stopSpeaking = true;
        if (speaker.joinable())
            speaker.join();
    }

    bool ready() const { return serverReady; }
    QString address() const { return QStringLiteral("unix:") + socketPath(); }
    QString runtimeDir() const { return path(QStringLiteral("run")); }
    QString serverErrors() {
        return server ? QString::fromLocal8Bit(server->errorOutput()) : QString();
    }

    void startSpeaking() {
        speaker = std::thread([this] { speak(); });
    }

private:
    QString path(const QString& name) const { return dir.filePath(name); }
    QString socketPath() const { return path(QStringLiteral("run/native")); }
    QString fifoPath() const { return path(QStringLiteral("speech.fifo")); }

    bool makeSpeech() {
        const QString wav = path(QStringLiteral("speech.wav"));
        const QString raw = path(QStringLiteral("speech.raw"));
        if (test::runProgram(QStringLiteral("espeak-ng"),
                             {QStringLiteral("-w"), wav,
                              QStringLiteral("Hello Kiroa, this is a test of the microphone. "
                                             "Can you hear me speaking right now?")}) != 0) {
            return false;
        }
        if (test::runProgram(
                QStringLiteral("sox"),
                {wav, QStringLiteral("-r"), QStringLiteral("24000"), QStringLiteral("-c"),
                 QStringLiteral("1"), QStringLiteral("-b"), QStringLiteral("16"),
                 QStringLiteral("-e"), QStringLiteral("signed-integer"), QStringLiteral("-t"),
                 QStringLiteral("raw"), raw}) != 0) {
            return false;
        }
        QFile file(raw);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        speech = file.readAll();
        return speech.size() > bytesPerSecond;
    }

    // Writes the speech over and over, never ahead of the wall clock, as a sound card would.
    void speak() {
        const int fd = ::open(fifoPath().toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK);
        if (fd < 0)
            return;
        const auto start = std::chrono::steady_clock::now();
        qint64 sent = 0;
        while (!stopSpeaking) {
            const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - start);
            const qint64 due = elapsed.count() * bytesPerSecond / 1000000 / 2 * 2;
            while (sent < due) {
                const qint64 offset = sent % speech.size();
                const qint64 chunk = std::min(due - sent, speech.size() - offset);
                const ssize_t written = ::write(fd, speech.constData() + offset, size_t(chunk));
                if (written <= 0)
                    break;
                sent += written;
            }
            std::this_thread::sleep_for(5ms);
        }
        ::close(fd);
    }

    QTemporaryDir dir;
    std::unique_ptr<test::ChildProcess> server;
    bool serverReady = false;
    QByteArray speech;
    std::thread speaker;
    std::atomic<bool> stopSpeaking = false;
};

quint32 le32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Relies on each test running in a process of its own (as ctest runs them): Qt connects to the
// audio server once per process.
TEST(AudioRecorder, RecordsTheDefaultSourceIntoAValidWavFile) {
    PulseAudioWithSpeech pulse;
    ASSERT_TRUE(pulse.ready()) << "PulseAudio did not start: "
                               << pulse.serverErrors().toStdString();
    test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", pulse.runtimeDir().toLocal8Bit());
    test::ScopedEnvironment server("PULSE_SERVER", pulse.address().toLocal8Bit());
    pulse.startSpeaking();

    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("recording.wav"));
    const std::unique_ptr<AudioInput> audio = makeAudioInput();
    ASSERT_TRUE(test::runTask(audio->requestPermission()));
    std::unique_ptr<AudioRecorder> recorder =
        audio->createRecorder(file, VoiceInput::recorderSettings());
    ASSERT_TRUE(recorder);

    QElapsedTimer held;
    held.start();
    ASSERT_TRUE(recorder->record());
    processEventsFor(1000ms);
    const double currentTime = recorder->currentTime();
    recorder->stop();
    const double heldSeconds = double(held.elapsed()) / 1000.0;
    recorder.reset();

    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray bytes = wav.readAll();
    ASSERT_GE(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(le32(bytes, 4), quint32(bytes.size() - 8));
    EXPECT_EQ(bytes.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    EXPECT_EQ(le16(bytes, 20), 1u);      // integer PCM
    EXPECT_EQ(le16(bytes, 22), 1u);      // mono
    EXPECT_EQ(le32(bytes, 24), 24000u);  // samples per second
    EXPECT_EQ(le32(bytes, 28), 48000u);  // bytes per second
    EXPECT_EQ(le16(bytes, 32), 2u);      // bytes per frame
    EXPECT_EQ(le16(bytes, 34), 16u);     // bits per sample
    EXPECT_EQ(bytes.mid(36, 4), "data");
    const quint32 dataBytes = le32(bytes, 40);
    EXPECT_EQ(dataBytes, quint32(bytes.size() - 44));

    const double recordedSeconds = double(dataBytes) / bytesPerSecond;
    EXPECT_NEAR(recordedSeconds, heldSeconds, 0.2);
    EXPECT_NEAR(currentTime, recordedSeconds, 0.2);

    int peak = 0;
    for (qsizetype offset = 44; offset + 1 < bytes.size(); offset += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + offset))));
    EXPECT_GT(peak, 2000) << "the recording is silent";
}

TEST(AudioRecorder, WithoutAnAudioServerVoiceInputIsUnavailable) {
    QTemporaryDir empty;
    test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
    test::ScopedEnvironment server("PULSE_SERVER",
                                   "unix:" + empty.filePath(QStringLiteral("none")).toLocal8Bit());
    test::ScopedEnvironment tmpdir("TMPDIR", empty.path().toLocal8Bit());

    AppConfig config;
    config.apiKey = QStringLiteral("sk-test");
    VoiceInput voice(config);
    voice.start();
    EXPECT_EQ(test::runTask(voice.stopAndTranscribe()), std::nullopt);
    EXPECT_FALSE(voice.available());
    EXPECT_FALSE(voice.isRecording());
    EXPECT_TRUE(QDir(empty.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace kiroa
