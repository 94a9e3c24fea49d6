/*
 * Exercises the push-to-talk button on a VoiceInput whose microphone is a FakeAudioInput and whose
 * transcriptions are scripted gateway replies. Each test drives the button with QTest mouse
 * events, sets how many seconds the fake's latest recording holds, and then waits for the button's
 * onText or onEmpty callback. The fixture gathers those callbacks into delivered and empty.
 * Replies are queued with hear before the hold ends, so the transcription request finds its answer
 * waiting.
 */
#include "mascot/MicButton.h"

#include "llm/ModelRouter.h"
#include "support/FakeAudioInput.h"
#include "support/RunTask.h"
#include "support/ScriptedGateway.h"
#include "voice/VoiceInput.h"

#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

using test::ScriptedReply;
using test::waitUntil;

// The button on a voice input whose microphone is fake and whose transcriptions come from the
// scripted gateway.
class MicButtonTest : public ::testing::Test {
protected:
    // The shared router is pointed at the scripted gateway before the VoiceInput is built from the
    // same config, so transcription requests reach that gateway.
    MicButtonTest() {
        config.gatewayBaseURL = gateway.baseURL();
        config.gatewayToken = gateway.token();
        ModelRouter::shared().configure(config);
        auto audio = std::make_unique<test::FakeAudioInput>();
        // The raw pointer is taken before the unique_ptr is moved into VoiceInput, which owns the
        // fake from then on; microphone stays usable only while voice lives.
        microphone = audio.get();
        voice = std::make_unique<VoiceInput>(config, std::move(audio));
        button = std::make_unique<MicButton>(*voice, Qt::magenta);
        // The callbacks record into fixture fields, and tests read them through waitUntil, since
        // delivery happens after the transcription reply arrives.
        button->onText = [this](const QString& text) { delivered.append(text); };
        button->onEmpty = [this] { ++empty; };
        button->show();
    }

    // Queues one JSON reply of the form {"text": text} on the transcription path, to answer the
    // next recording that is sent.
    void hear(const QString& text) {
        gateway.enqueue(QStringLiteral("/v1/audio/transcriptions"),
                        ScriptedReply::json(QJsonObject{{QStringLiteral("text"), text}}));
    }

    test::ScriptedGateway gateway;
    AppConfig config;
    // Non-owning; points at the FakeAudioInput owned by voice.
    test::FakeAudioInput* microphone = nullptr;
    std::unique_ptr<VoiceInput> voice;
    // Declared after voice so that it is destroyed first, because it holds a reference to *voice.
    std::unique_ptr<MicButton> button;
    QStringList delivered;
    int empty = 0;
};

// A click sets no recorded length on the fake recording, so the hold ends with nothing delivered,
// onEmpty fires once and no recording is left running.
TEST_F(MicButtonTest, AClickTooShortToHearIsEmpty) {
    QTest::mouseClick(button.get(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return empty == 1; }));
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_FALSE(voice->isRecording());
}

TEST_F(MicButtonTest, WithoutATranscriptionConnectionItSaysWhyAndRecordsNothing) {
    AppConfig switchedOff = config;
    // A transcribe role entry with empty strings leaves transcription without a connection, so
    // VoiceInput reports a reason and the button shows that reason as its tooltip.
    switchedOff.routing.roles.insert(QStringLiteral("transcribe"),
                                     RoleEntry{true, QString(), QString()});
    ModelRouter::shared().configure(switchedOff);
    voice->noteRoutingChanged();
    const QString reason = voice->unavailableReason().value_or(QString());
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_EQ(button->toolTip(), reason);
    QStringList refusals;
    QObject::connect(voice.get(), &VoiceInput::startRefused, button.get(),
                     [&refusals](const QString& text) { refusals.append(text); });

    // The click is refused through startRefused with the same reason, and no recording is made;
    // onEmpty also stays silent because nothing was recorded.
    QTest::mouseClick(button.get(), Qt::LeftButton);
    QCoreApplication::processEvents();

    EXPECT_EQ(refusals, QStringList{reason});
    EXPECT_TRUE(microphone->recordings.empty());
    // No "heard nothing" after a hold that never recorded.
    EXPECT_EQ(empty, 0);

    // Restoring the working config and notifying VoiceInput replaces the refusal tooltip, which
    // shows that the button follows routing changes both ways.
    ModelRouter::shared().configure(config);
    voice->noteRoutingChanged();
    EXPECT_NE(button->toolTip(), reason);
}

TEST_F(MicButtonTest, DisabledItTakesNoPressButAHoldInProgressStillDeliversItsText) {
    // While disabled, a press starts no recording.
    button->setInputDisabled(true);
    QTest::mousePress(button.get(), Qt::LeftButton);
    EXPECT_FALSE(voice->isRecording());
    QTest::mouseRelease(button.get(), Qt::LeftButton);

    button->setInputDisabled(false);
    hear(QStringLiteral("こんばんは"));
    QTest::mousePress(button.get(), Qt::LeftButton);
    ASSERT_TRUE(voice->isRecording());
    // One second makes the hold long enough to be sent, unlike the bare click above.
    microphone->recordings.back()->seconds = 1;
    // No mouseRelease follows, yet the text still arrives; disabling the button in the middle of a
    // hold ends that hold and sends it.
    button->setInputDisabled(true);  // the release comes while disabled
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("こんばんは")});
    EXPECT_EQ(empty, 0);
}

TEST_F(MicButtonTest, APressDuringTheHotkeysRecordingSharesItAndTakesItsText) {
    // The recording is already running before the press, so the button joins it instead of
    // starting a second one, and its release stops and sends that shared recording.
    voice->start();  // the hotkey is held
    ASSERT_EQ(microphone->recordings.size(), 1u);
    hear(QStringLiteral("いっしょ"));
    QTest::mousePress(button.get(), Qt::LeftButton);
    EXPECT_EQ(microphone->recordings.size(), 1u) << "no second recording";
    microphone->recordings.back()->seconds = 2;
    QTest::mouseRelease(button.get(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("いっしょ")});
    EXPECT_FALSE(voice->isRecording());
}

TEST_F(MicButtonTest, AHoldThatReachesTheRecordingLimitIsSentAndItsLateReleaseDoesNothing) {
    // With a 50 ms limit, the recording stops and is sent while the button is still held down.
    voice->setRecordingLimit(std::chrono::milliseconds(50));
    hear(QStringLiteral("ながい話"));
    QTest::mousePress(button.get(), Qt::LeftButton);
    ASSERT_TRUE(voice->isRecording());
    microphone->recordings.back()->seconds = 300;
    ASSERT_TRUE(waitUntil([&] { return !delivered.isEmpty(); }));
    EXPECT_EQ(delivered, QStringList{QStringLiteral("ながい話")});
    EXPECT_FALSE(voice->isRecording());

    QTest::mouseRelease(button.get(), Qt::LeftButton);
    // The wait gives a stray second transcription or an empty report time to show; exactly one
    // request reaching the gateway proves the late release sent nothing.
    QTest::qWait(100);
    EXPECT_EQ(delivered.size(), 1);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(gateway.requests().size(), 1);
}

TEST_F(MicButtonTest, WhileRecordingTheRingBreathesBetweenItsSizes) {
    EXPECT_EQ(button->toolTip(), QStringLiteral("押している間だけ録音（プッシュトーク）"));
    QTest::mousePress(button.get(), Qt::LeftButton);
    EXPECT_EQ(button->toolTip(), QStringLiteral("離すと送信"));
    // The starting values lie outside the expected range, so the first sample replaces both of
    // them.
    double smallest = 2;
    double largest = 0;
    // Thirty samples 40 ms apart cover about 1.2 s; the scale has to stay within 1.1 to 1.7 and
    // swing by more than 0.3, so a ring that holds still fails the test.
    for (int i = 0; i < 30; ++i) {
        QTest::qWait(40);
        smallest = std::min(smallest, button->ringScale());
        largest = std::max(largest, button->ringScale());
    }
    EXPECT_GE(smallest, 1.1 - 1e-9);
    EXPECT_LE(largest, 1.7 + 1e-9);
    EXPECT_GT(largest - smallest, 0.3);
    // This hold records no seconds, so the release ends in onEmpty.
    QTest::mouseRelease(button.get(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return empty == 1; }));
}

}  // namespace
}  // namespace kiroa
