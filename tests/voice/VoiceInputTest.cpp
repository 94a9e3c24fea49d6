/*
 * Drives VoiceInput end to end against a FakeAudioInput and a ScriptedGateway. A press (start)
 * opens a WAV recording in the temporary folder. A release (stopAndTranscribe) finishes it,
 * uploads it as a multipart form to the transcription path, cleans the returned text and removes
 * the file. The fixture points TMPDIR at a fresh QTemporaryDir and configures the shared
 * ModelRouter with the gateway's URL and token, so every test can check that the folder is empty
 * at the end. Coroutine results are collected with runTask, or with waitUntil when a task is left
 * running.
 */
#include "llm/ClientErrors.h"
#include "llm/ModelRouter.h"
#include "support/FakeAudioInput.h"
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedGateway.h"
#include "voice/VoiceInput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::FakeAudioInput;
using test::runTask;
using test::ScriptedGateway;
using test::ScriptedReply;

// The one path the gateway scripts replies for and records requests under; every test enqueues and
// inspects requests through this key.
const QString transcriptionPath = QStringLiteral("/v1/audio/transcriptions");

// A successful reply: a JSON object whose "text" member holds the transcript.
ScriptedReply transcript(const QString& text) {
    return ScriptedReply::json(QJsonObject{{QStringLiteral("text"), text}});
}

// Builds a reply with any status and raw body, to feed failures and malformed JSON that
// transcript() cannot express.
ScriptedReply rawReply(int status, const QByteArray& body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// Every test records into its own temporary folder, which must be empty again at the end.
class VoiceInputTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, and gateway is declared before config, so
    // config already holds the gateway's URL and token here. The router is shared, so each test
    // starts by resetting it, even when the test before it reconfigured it.
    VoiceInputTest() { ModelRouter::shared().configure(config); }

    // A configuration carrying only the gateway's base URL and token, with every other field left
    // at its default.
    AppConfig credentialed() const {
        AppConfig withGateway;
        withGateway.gatewayBaseURL = gateway.baseURL();
        withGateway.gatewayToken = gateway.token();
        return withGateway;
    }

    // Keeps a raw pointer to the fake before ownership moves into VoiceInput. Each call overwrites
    // `fake`, so the pointer is valid only while the newest VoiceInput lives.
    std::unique_ptr<VoiceInput> makeVoice(const AppConfig& voiceConfig) {
        auto audio = std::make_unique<FakeAudioInput>();
        fake = audio.get();
        return std::make_unique<VoiceInput>(voiceConfig, std::move(audio));
    }

    // Presses, records for `seconds` and releases.
    std::optional<QString> hold(VoiceInput& voice, double seconds) {
        // A refused or failed start leaves no recording, so the length is set only when one
        // exists; the last recording is taken as the one just started.
        voice.start();
        if (!fake->recordings.empty())
            fake->recordings.back()->seconds = seconds;
        return runTask(voice.stopAndTranscribe());
    }

    // Counts only files, so a test fails if any recording is left behind after it ends.
    QStringList filesInTemp() const { return QDir(tempDir.path()).entryList(QDir::Files); }

    QTemporaryDir tempDir;
    // Recordings are written under TMPDIR. This member follows tempDir so that the folder's path
    // exists when it is read.
    test::ScopedEnvironment tmpdir{"TMPDIR", tempDir.path().toLocal8Bit()};
    ScriptedGateway gateway;
    AppConfig config = credentialed();
    // Set by makeVoice and null until the first call.
    FakeAudioInput* fake = nullptr;
};

TEST_F(VoiceInputTest, UploadsTheRecordingAsAMultipartFormAndDeletesIt) {
    // The hints end up at the end of the prompt part checked below.
    config.voiceHints = QStringLiteral("QCoro, Kiroa");
    // Padding around the text checks that the transcript is trimmed.
    gateway.enqueue(transcriptionPath, transcript(QStringLiteral("  こんにちは、キロア。\n")));
    const auto voice = makeVoice(config);
    QList<bool> recordingChanges;
    QList<bool> transcribingChanges;
    QObject::connect(voice.get(), &VoiceInput::isRecordingChanged, voice.get(),
                     [&](bool value) { recordingChanges.append(value); });
    QObject::connect(voice.get(), &VoiceInput::isTranscribingChanged, voice.get(),
                     [&](bool value) { transcribingChanges.append(value); });

    voice->start();
    ASSERT_TRUE(voice->isRecording());
    ASSERT_EQ(fake->recordings.size(), 1u);
    const test::FakeRecording& recording = *fake->recordings[0];
    EXPECT_EQ(recording.settings, (AudioRecordingSettings{24000, 1, 16, false, false}));
    // The file name is "kiroa_voice_", an upper-case UUID and ".wav", placed directly in the
    // redirected temporary folder.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^kiroa_voice_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                   "[0-9A-F]{12}\\.wav$"))
                    .match(QFileInfo(recording.path).fileName())
                    .hasMatch())
        << recording.path.toStdString();
    EXPECT_EQ(QFileInfo(recording.path).absolutePath(),
              QFileInfo(tempDir.path()).absoluteFilePath());

    // 1.5 s is above the minimum length, so the release uploads.
    fake->recordings[0]->seconds = 1.5;
    EXPECT_EQ(runTask(voice->stopAndTranscribe()), QStringLiteral("こんにちは、キロア。"));
    EXPECT_TRUE(recording.finished);
    // Each state signal fires exactly twice, true on entry and false on exit.
    EXPECT_EQ(recordingChanges, (QList<bool>{true, false}));
    EXPECT_EQ(transcribingChanges, (QList<bool>{true, false}));
    EXPECT_TRUE(filesInTemp().isEmpty());

    const auto requests = gateway.requests(transcriptionPath);
    ASSERT_EQ(requests.size(), 1);
    const test::RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, QStringLiteral("POST"));
    EXPECT_EQ(request.headers.value(QStringLiteral("authorization")),
              QStringLiteral("Bearer test-token"));
    const QString contentType = request.headers.value(QStringLiteral("content-type"));
    // The boundary is "kiroa-" followed by an upper-case UUID. It is captured so the exact body
    // can be rebuilt below.
    const QRegularExpressionMatch boundaryMatch =
        QRegularExpression(
            QStringLiteral("^multipart/form-data; boundary=(kiroa-[0-9A-F]{8}-[0-9A-F]"
                           "{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"))
            .match(contentType);
    ASSERT_TRUE(boundaryMatch.hasMatch()) << contentType.toStdString();
    const QByteArray boundary = boundaryMatch.captured(1).toLatin1();

    // The fixed base text, the default persona name and the hints from voiceHints, built the same
    // way the VoiceInputPrompt test checks.
    const QByteArray prompt =
        "日本語の話し言葉です。適切に句読点を補ってください。相手はAIアシスタント「キロア」。"
        "固有名詞・専門用語: QCoro, Kiroa。";
    // Parts in order model, language, prompt, file. Each opens with "--boundary" and ends with
    // CRLF, and a final "--boundary--" closes the form.
    const QByteArray expectedBody =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"model\"\r\n\r\ntranscribe\r\n" + "--" +
        boundary + "\r\nContent-Disposition: form-data; name=\"language\"\r\n\r\nja\r\n" + "--" +
        boundary + "\r\nContent-Disposition: form-data; name=\"prompt\"\r\n\r\n" + prompt + "\r\n" +
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"audio.wav\"\r\n"
        "Content-Type: audio/wav\r\n\r\n" +
        fake->fileBytes + "\r\n--" + boundary + "--\r\n";
    // The declared length must equal the rebuilt body's byte count, which checks the framing byte
    // for byte; the parsed parts are checked separately.
    EXPECT_EQ(request.headers.value(QStringLiteral("content-length")).toLongLong(),
              expectedBody.size());
    ASSERT_EQ(request.parts.size(), 4);
    const std::pair<const char*, QByteArray> fields[] = {
        {"model", "transcribe"}, {"language", "ja"}, {"prompt", prompt}};
    // The three text fields come first and, unlike the file part, carry no filename.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(request.parts[i].name, QString::fromUtf8(fields[i].first));
        EXPECT_EQ(request.parts[i].content, fields[i].second);
        EXPECT_TRUE(request.parts[i].filename.isEmpty());
    }
    EXPECT_EQ(request.parts[3].name, QStringLiteral("file"));
    EXPECT_EQ(request.parts[3].filename, QStringLiteral("audio.wav"));
    EXPECT_EQ(request.parts[3].contentType, QStringLiteral("audio/wav"));
    EXPECT_EQ(request.parts[3].content, fake->fileBytes);
}

TEST_F(VoiceInputTest, CleansTheTranscript) {
    // A stock closing phrase on its own, with or without a final 。, becomes empty. The same phrase
    // ending in ！ or followed by more text is kept. Trimming also removes tabs, newlines and
    // U+3000.
    const std::pair<const char*, const char*> cases[] = {
        {" ご視聴ありがとうございました。\n", ""},
        {"ご視聴ありがとうございました！", "ご視聴ありがとうございました！"},
        {"\n\tチャンネル登録よろしくお願いします ", ""},
        {"最後までご視聴いただきありがとうございました", ""},
        {"ご視聴ありがとうございました。またね", "ご視聴ありがとうございました。またね"},
        {"   \n", ""},
        {"\u3000明日は晴れ？\u3000", "明日は晴れ？"},
    };
    const auto voice = makeVoice(config);
    const QString file = tempDir.filePath(QStringLiteral("audio.wav"));
    for (const auto& [text, expected] : cases) {
        // Removed and rewritten for every case, so each transcribe call finds a fresh, non-empty
        // file.
        QFile(file).remove();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("RIFF");
        out.close();
        gateway.enqueue(transcriptionPath, transcript(QString::fromUtf8(text)));
        EXPECT_EQ(runTask(voice->transcribe(file)), QString::fromUtf8(expected)) << text;
    }
}

TEST_F(VoiceInputTest, AFailedReplyBecomesABadResponseQuotingAtMost200Bytes) {
    // Cases: a body longer than 200 bytes is quoted only up to its 200th byte; a JSON
    // error.message is used as the message; a 201 status, a JSON array, or a non-string "text" are
    // all errors that quote the raw body; an echoed bearer token is masked.
    const QByteArray longPage = "<html>" + QByteArray(250, 'a') + "</html>";
    const QByteArray cutInsideACharacter = QByteArray(199, 'b') + "あいう";
    const std::tuple<int, QByteArray, QString> cases[] = {
        {500, longPage, QString::fromLatin1(longPage.left(200))},
        {500, cutInsideACharacter, QStringLiteral("?")},
        {503, R"({"error":{"message":"overloaded"}})", QStringLiteral("overloaded")},
        {201, R"({"text":"hello"})", QStringLiteral(R"({"text":"hello"})")},
        {200, R"(["text"])", QStringLiteral(R"(["text"])")},
        {200, R"({"text":5})", QStringLiteral(R"({"text":5})")},
        // A gateway echoing the credential does not get it into the error.
        {200, R"({"echo":"Bearer test-token"})", QStringLiteral(R"({"echo":"Bearer ***"})")},
    };
    const auto voice = makeVoice(config);
    const QString file = tempDir.filePath(QStringLiteral("audio.wav"));
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();
    for (const auto& [status, body, message] : cases) {
        gateway.enqueue(transcriptionPath, rawReply(status, body));
        // Every case must throw, so reaching the line after runTask is itself a failure.
        try {
            runTask(voice->transcribe(file));
            ADD_FAILURE() << "no error for " << body.toStdString();
        } catch (const OpenAIError& error) {
            EXPECT_EQ(error.kind(), OpenAIError::Kind::badResponse);
            EXPECT_EQ(error.message(), message) << body.toStdString();
        }
    }

    // A 200 reply whose body is not JSON surfaces as TransportError, not as a badResponse.
    gateway.enqueue(transcriptionPath, rawReply(200, "{not json"));
    EXPECT_THROW(runTask(voice->transcribe(file)), TransportError);
}

TEST_F(VoiceInputTest, EveryFailureEndsWithoutTextAndWithoutTheFile) {
    const auto voice = makeVoice(config);
    gateway.enqueue(transcriptionPath, rawReply(500, QByteArray(300, 'x')));
    // hold turns a failed upload into nullopt instead of letting the error escape, and removes the
    // file either way.
    EXPECT_EQ(hold(*voice, 2.0), std::nullopt);
    gateway.enqueue(transcriptionPath, rawReply(200, "{not json"));
    EXPECT_EQ(hold(*voice, 2.0), std::nullopt);
    // Both failed uploads did reach the gateway, so no request was dropped.
    EXPECT_EQ(gateway.requests(transcriptionPath).size(), 2);
    EXPECT_FALSE(voice->isTranscribing());
    EXPECT_TRUE(filesInTemp().isEmpty());

    // The file vanished before the upload: nothing is sent.
    voice->start();
    fake->recordings.back()->seconds = 2.0;
    // Deleting the file before the release makes the upload step end with no text, and the request
    // count stays at 2.
    QFile::remove(fake->recordings.back()->path);
    EXPECT_EQ(runTask(voice->stopAndTranscribe()), std::nullopt);
    EXPECT_EQ(gateway.requests(transcriptionPath).size(), 2);

    // The router knows no gateway although the configuration has an API key.
    AppConfig apiKeyOnly;
    apiKeyOnly.apiKey = QStringLiteral("sk-test");
    // The router is configured with only an API key and no gateway. The unrouted voice then sends
    // nothing anywhere, so the total count across all paths stays 2.
    ModelRouter::shared().configure(apiKeyOnly);
    const auto unrouted = makeVoice(apiKeyOnly);
    EXPECT_EQ(hold(*unrouted, 2.0), std::nullopt);
    EXPECT_EQ(gateway.requests().size(), 2);
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(VoiceInputTest, WithoutATranscriptionConnectionItSaysWhyBeforeRecordingAnything) {
    struct Case {
        const char* name;
        AppConfig routed;
    };
    AppConfig switchedOff = credentialed();
    // Adds a RoleEntry for the transcribe role to an otherwise credentialed configuration.
    switchedOff.routing.roles.insert(QStringLiteral("transcribe"),
                                     RoleEntry{true, QString(), QString()});
    const Case cases[] = {{"no credentials", AppConfig{}}, {"switched off", switchedOff}};
    for (const Case& c : cases) {
        ModelRouter::shared().configure(c.routed);
        const auto voice = makeVoice(c.routed);
        ASSERT_TRUE(voice->unavailableReason()) << c.name;
        QStringList refusals;
        QObject::connect(voice.get(), &VoiceInput::startRefused, voice.get(),
                         [&refusals](const QString& reason) { refusals.append(reason); });
        // A refused start records nothing. Its release yields nullopt, and startRefused carries
        // exactly the text of unavailableReason, once.
        EXPECT_EQ(hold(*voice, 3.0), std::nullopt) << c.name;
        EXPECT_EQ(refusals, QStringList{*voice->unavailableReason()}) << c.name;
        EXPECT_TRUE(refusals.first().contains(u"接続"));
        EXPECT_TRUE(fake->recordings.empty()) << c.name;
        EXPECT_FALSE(voice->isRecording()) << c.name;
        EXPECT_TRUE(gateway.requests().isEmpty()) << c.name;
        EXPECT_TRUE(filesInTemp().isEmpty()) << c.name;
    }
    // A connection saved later takes effect without a new voice input.
    ModelRouter::shared().configure(credentialed());
    // The voice input is built with an empty configuration, yet it reports no reason. This shows
    // unavailableReason reads the shared router at the time of the call.
    EXPECT_EQ(makeVoice(AppConfig{})->unavailableReason(), std::nullopt);
}

TEST_F(VoiceInputTest, AReleaseAfter0Point3SecondsSendsNothingAndLeavesNoFile) {
    gateway.setFallback(transcriptionPath, transcript(QStringLiteral("x")));
    const auto voice = makeVoice(config);
    // 0.3 s is below the 0.4 s minimum confirmed below: the recorder is stopped and the file is
    // removed without an upload.
    EXPECT_EQ(hold(*voice, 0.3), std::nullopt);
    EXPECT_TRUE(fake->recordings[0]->stopped);
    EXPECT_FALSE(voice->isRecording());
    EXPECT_TRUE(gateway.requests().isEmpty());
    EXPECT_TRUE(filesInTemp().isEmpty());

    // Exactly the minimum is long enough.
    EXPECT_EQ(hold(*voice, 0.4), QStringLiteral("x"));
}

TEST_F(VoiceInputTest, ASecondPressDuringARecordingChangesNothing) {
    gateway.enqueue(transcriptionPath, transcript(QStringLiteral("一回だけ")));
    const auto voice = makeVoice(config);
    // Two presses before any release, and a third after the length is set, must reuse the first
    // recording and the single permission request.
    voice->start();
    voice->start();
    ASSERT_EQ(fake->recordings.size(), 1u);
    fake->recordings[0]->seconds = 1.0;
    voice->start();
    EXPECT_EQ(fake->recordings.size(), 1u);
    EXPECT_FALSE(fake->recordings[0]->stopped);
    EXPECT_EQ(fake->permissionRequests, 1);

    EXPECT_EQ(runTask(voice->stopAndTranscribe()), QStringLiteral("一回だけ"));
    // A second release has nothing left to stop.
    EXPECT_EQ(runTask(voice->stopAndTranscribe()), std::nullopt);
    EXPECT_EQ(gateway.requests().size(), 1);
}

TEST_F(VoiceInputTest, AReleaseWhileTheStartIsPendingWaitsForIt) {
    const auto voice = makeVoice(config);
    // The permission answer stays pending until answerPermission is called.
    fake->holdPermission = true;
    voice->start();
    voice->start();
    EXPECT_FALSE(voice->isRecording());

    std::optional<std::optional<QString>> result;
    // The release runs as a coroutine so it can wait on the pending start. The outer optional
    // marks completion, and the inner one holds the transcript.
    auto release = [&]() -> QCoro::Task<> { result = co_await voice->stopAndTranscribe(); };
    release();
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(fake->recordings.empty());

    // Granting permission lets the pending start create its recording, which the waiting release
    // stops at once. That ends with no text and no upload.
    fake->answerPermission(true);
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, std::nullopt);
    EXPECT_EQ(fake->permissionRequests, 1);
    ASSERT_EQ(fake->recordings.size(), 1u);
    EXPECT_TRUE(fake->recordings[0]->stopped);
    EXPECT_FALSE(voice->isRecording());
    EXPECT_TRUE(gateway.requests().isEmpty());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

// The first upload's reply is delayed 300 ms and the second's is not, so the second finishes
// first. The transcribing state must stay true until both have ended, not just the latest.
TEST_F(VoiceInputTest, ItStaysTranscribingUntilTheLastOfTwoOverlappingUploadsEnds) {
    ScriptedReply slow = transcript(QStringLiteral("一つ目"));
    slow.delay = std::chrono::milliseconds(300);
    gateway.enqueue(transcriptionPath, slow);
    gateway.enqueue(transcriptionPath, transcript(QStringLiteral("二つ目")));
    const auto voice = makeVoice(config);

    QStringList texts;
    auto release = [&]() -> QCoro::Task<> {
        const std::optional<QString> text = co_await voice->stopAndTranscribe();
        texts.append(text.value_or(QStringLiteral("none")));
    };
    voice->start();
    fake->recordings.back()->seconds = 1.0;
    release();
    // Waiting for the first request keeps the slow reply bound to the first upload before the
    // second press begins.
    ASSERT_TRUE(test::waitUntil([&] { return gateway.requests().size() == 1; }));
    voice->start();
    fake->recordings.back()->seconds = 1.0;
    release();

    ASSERT_TRUE(test::waitUntil([&] { return texts.size() == 1; }));
    EXPECT_EQ(texts, QStringList{QStringLiteral("二つ目")});
    EXPECT_TRUE(voice->isTranscribing());
    ASSERT_TRUE(test::waitUntil([&] { return texts.size() == 2; }));
    EXPECT_FALSE(voice->isTranscribing());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(VoiceInputTest, ARefusedMicrophoneOrRecorderMakesItUnavailable) {
    struct Case {
        const char* name;
        bool permission;
        bool failCreation;
        bool failRecord;
    };
    // The three failure points: permission, recorder creation, and recording start.
    const Case cases[] = {
        {"permission refused", false, false, false},
        {"no recorder", true, true, false},
        {"recorder does not start", true, false, true},
    };
    for (const Case& c : cases) {
        const auto voice = makeVoice(config);
        fake->permission = c.permission;
        fake->failCreation = c.failCreation;
        fake->failRecord = c.failRecord;
        int availabilityChanges = 0;
        QObject::connect(voice.get(), &VoiceInput::availableChanged, voice.get(),
                         [&] { ++availabilityChanges; });

        EXPECT_EQ(hold(*voice, 1.0), std::nullopt) << c.name;
        EXPECT_FALSE(voice->available()) << c.name;
        EXPECT_FALSE(voice->isRecording()) << c.name;
        // The next press asks again; availability stays false even if it is granted now.
        fake->permission = true;
        fake->failCreation = false;
        fake->failRecord = false;
        voice->start();
        EXPECT_EQ(fake->permissionRequests, 2) << c.name;
        EXPECT_TRUE(voice->isRecording()) << c.name;
        EXPECT_FALSE(voice->available()) << c.name;
        EXPECT_EQ(availabilityChanges, 1) << c.name;
        EXPECT_EQ(runTask(voice->stopAndTranscribe()), std::nullopt) << c.name;
    }
    EXPECT_TRUE(gateway.requests().isEmpty());
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST_F(VoiceInputTest, ARecordingAnnouncesItsLimitOnceWhenItIsReached) {
    gateway.setFallback(transcriptionPath, transcript(QStringLiteral("x")));
    const auto voice = makeVoice(config);
    // 60 ms makes the limit reachable within the test's short waits.
    voice->setRecordingLimit(std::chrono::milliseconds(60));
    int limits = 0;
    QObject::connect(voice.get(), &VoiceInput::recordingLimitReached, voice.get(),
                     [&limits] { ++limits; });

    // Released in time: no limit.
    voice->start();
    fake->recordings.back()->seconds = 1;
    EXPECT_EQ(runTask(voice->stopAndTranscribe()), QStringLiteral("x"));
    // Waiting well past the limit after an in-time release proves that no late announcement fires.
    QTest::qWait(150);
    EXPECT_EQ(limits, 0);

    // Never released: one announcement, and the recording goes on until someone ends it.
    voice->start();
    ASSERT_TRUE(test::waitUntil([&limits] { return limits > 0; }));
    // A further wait proves the limit is announced once, not repeatedly, while the recording keeps
    // running.
    QTest::qWait(150);
    EXPECT_EQ(limits, 1);
    EXPECT_TRUE(voice->isRecording());
    // 0.06 s is below the minimum length, so ending this recording uploads nothing.
    fake->recordings.back()->seconds = 0.06;
    EXPECT_EQ(runTask(voice->stopAndTranscribe()), std::nullopt);
}

TEST_F(VoiceInputTest, DestroyingItWhileRecordingDeletesTheFile) {
    auto voice = makeVoice(config);
    voice->start();
    ASSERT_EQ(filesInTemp().size(), 1);
    // The shared_ptr keeps the fake's recording readable after the VoiceInput, and the fake it
    // owns, are destroyed.
    const std::shared_ptr<test::FakeRecording> recording = fake->recordings[0];
    voice.reset();
    EXPECT_TRUE(recording->stopped);
    EXPECT_TRUE(filesInTemp().isEmpty());
}

TEST(VoiceInputPrompt, NamesThePersonaAndAddsTheHintsWhenPresent) {
    const QString base = QStringLiteral("日本語の話し言葉です。適切に句読点を補ってください。");
    struct Case {
        std::optional<QString> personaName;
        std::optional<QString> hints;
        QString expected;
    };
    // Cases: an unset persona name falls back to a default name; the hints sentence appears only
    // when hints are present and non-empty, so an empty QString is treated like no hints.
    const Case cases[] = {
        {std::nullopt, std::nullopt, base + QStringLiteral("相手はAIアシスタント「キロア」。")},
        {std::nullopt, QString(), base + QStringLiteral("相手はAIアシスタント「キロア」。")},
        {QStringLiteral("ミナ"), std::nullopt,
         base + QStringLiteral("相手はAIアシスタント「ミナ」。")},
        {QStringLiteral("ミナ"), QStringLiteral("Qt"),
         base + QStringLiteral("相手はAIアシスタント「ミナ」。固有名詞・専門用語: Qt。")},
    };
    for (const Case& c : cases) {
        AppConfig config;
        config.personaName = c.personaName;
        config.voiceHints = c.hints;
        // Built directly without the fixture, so the prompt depends only on this configuration.
        EXPECT_EQ(VoiceInput(config, std::make_unique<FakeAudioInput>()).transcriptionPrompt(),
                  c.expected);
    }
}

}  // namespace
}  // namespace kiroa
