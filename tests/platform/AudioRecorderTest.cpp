#include "llm/ModelRouter.h"
#include "platform/AudioRecorder.h"
#include "support/FileChecks.h"
#include "support/PulseAudioWithSpeech.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedGateway.h"
#include "voice/VoiceInput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <optional>

namespace kiroa {
namespace {

using namespace std::chrono_literals;

void processEventsFor(std::chrono::milliseconds duration) {
    test::waitUntil([] { return false; }, duration);
}

quint32 le32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 le16(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// A private audio server whose microphone speaks in real time, for the process of this test.
class RealTimeMicrophone {
public:
    RealTimeMicrophone() {
        if (!pulse.ready())
            return;
        runtime.emplace("XDG_RUNTIME_DIR", pulse.runtimeDir().toLocal8Bit());
        server.emplace("PULSE_SERVER", pulse.address().toLocal8Bit());
        pulse.startSpeaking();
    }

    test::PulseAudioWithSpeech pulse;
    std::optional<test::ScopedEnvironment> runtime;
    std::optional<test::ScopedEnvironment> server;
};

// Relies on each test running in a process of its own (as ctest runs them): Qt connects to the
// audio server once per process.
TEST(AudioRecorder, RecordsTheDefaultSourceIntoAValidWavFileAsTheAudioArrives) {
    RealTimeMicrophone microphone;
    ASSERT_TRUE(microphone.pulse.ready())
        << "PulseAudio did not start: " << microphone.pulse.serverErrors().toStdString();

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
    EXPECT_EQ(test::fileMode(file), 0600u) << "the recording is private from its first byte";
    processEventsFor(600ms);
    // The samples reach the file as they are spoken, not in blocks of seconds.
    const double midway = double(QFileInfo(file).size() - 44) / test::speechBytesPerSecond;
    EXPECT_NEAR(midway, recorder->currentTime(), 0.15);
    processEventsFor(400ms);
    const double currentTime = recorder->currentTime();
    const double heldSeconds = double(held.elapsed()) / 1000.0;
    test::runTask(recorder->finish());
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

    // Every sample captured up to the stop is in the file, however late it was handed over.
    const double recordedSeconds = double(dataBytes) / test::speechBytesPerSecond;
    EXPECT_NEAR(recordedSeconds, currentTime, 0.03);
    EXPECT_NEAR(recordedSeconds, heldSeconds, 0.2);

    int peak = 0;
    for (qsizetype offset = 44; offset + 1 < bytes.size(); offset += 2)
        peak = std::max(peak, std::abs(int(qFromLittleEndian<qint16>(bytes.constData() + offset))));
    EXPECT_GT(peak, 2000) << "the recording is silent";
}

// Push-to-talk on a microphone that delivers its samples in real time: a hold is sent with the
// audio of its length, a hold too short to be speech is not sent at all.
TEST(AudioRecorder, VoiceInputSendsEachHoldLongEnoughWithTheAudioOfItsLength) {
    RealTimeMicrophone microphone;
    ASSERT_TRUE(microphone.pulse.ready())
        << "PulseAudio did not start: " << microphone.pulse.serverErrors().toStdString();
    QTemporaryDir temp;
    test::ScopedEnvironment tmpdir("TMPDIR", temp.path().toLocal8Bit());
    test::ScriptedGateway gateway;
    gateway.setFallback(
        QStringLiteral("/v1/audio/transcriptions"),
        test::ScriptedReply::json(QJsonObject{{QStringLiteral("text"), QStringLiteral("はい")}}));
    AppConfig config;
    config.gatewayBaseURL = gateway.baseURL();
    config.gatewayToken = gateway.token();
    ModelRouter::shared().configure(config);
    VoiceInput voice(config, makeAudioInput());

    for (const double hold : {0.3, 0.6, 1.6}) {
        const qsizetype uploadsBefore = gateway.requests().size();
        QElapsedTimer held;
        held.start();
        voice.start();
        processEventsFor(std::chrono::milliseconds(qint64(hold * 1000)));
        const double heldSeconds = double(held.elapsed()) / 1000.0;
        const std::optional<QString> text = test::runTask(voice.stopAndTranscribe());

        const QList<test::RecordedRequest> uploads = gateway.requests().mid(uploadsBefore);
        if (hold < VoiceInput::minDuration) {
            EXPECT_EQ(text, std::nullopt) << hold;
            EXPECT_TRUE(uploads.isEmpty()) << hold;
            continue;
        }
        EXPECT_EQ(text, QStringLiteral("はい")) << hold;
        ASSERT_EQ(uploads.size(), 1) << hold;
        qint64 wavBytes = 0;
        for (const test::MultipartPart& part : uploads[0].parts) {
            if (part.name == u"file")
                wavBytes = part.content.size();
        }
        const double audioSeconds = double(wavBytes - 44) / test::speechBytesPerSecond;
        EXPECT_NEAR(audioSeconds, heldSeconds, 0.25) << hold;
    }
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST(AudioRecorder, WithoutAnAudioServerVoiceInputIsUnavailable) {
    QTemporaryDir empty;
    test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", empty.path().toLocal8Bit());
    test::ScopedEnvironment server("PULSE_SERVER",
                                   "unix:" + empty.filePath(QStringLiteral("none")).toLocal8Bit());
    test::ScopedEnvironment tmpdir("TMPDIR", empty.path().toLocal8Bit());

    // A transcription endpoint, so the start gets as far as the audio device.
    AppConfig config;
    config.gatewayBaseURL = QStringLiteral("http://127.0.0.1:9/v1");
    config.gatewayToken = QStringLiteral("sk-test");
    ModelRouter::shared().configure(config);
    VoiceInput voice(config, makeAudioInput());
    voice.start();
    EXPECT_EQ(test::runTask(voice.stopAndTranscribe()), std::nullopt);
    EXPECT_FALSE(voice.available());
    EXPECT_FALSE(voice.isRecording());
    EXPECT_TRUE(QDir(empty.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
}  // namespace kiroa
