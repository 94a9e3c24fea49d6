#pragma once

#include "config/AppConfig.h"
#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "conversation/MascotCore.h"
#include "history/ChatLogStore.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/ExpressionStore.h"
#include "sprites/SpriteAnimator.h"
#include "support/FakeClock.h"
#include "support/FakeRandom.h"
#include "support/FakeScheduler.h"
#include "support/PointerSource.h"
#include "support/ScriptedGateway.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace kiroa::test {

class FakePointer final : public PointerSource {
public:
    QPointF position() const override { return at; }
    QPointF at{100, 100};
};

inline const QString chatPath = QStringLiteral("/v1/chat/completions");

// A sprite bundle whose sprite n is a 2×2 image with red channel n, so `spriteOf` tells which
// sprite is on screen. States: idle 1, happy 2, thinking 3, working 4, troubled 5, wink 6,
// sleepy 7, sleeping 8, surprised 9. Sprite 1 blinks with 20 and moves through 23, 24, 25;
// sprite 3 talks with 21 and 22.
void writeSpriteBundle(const QString& root);
int spriteOf(const std::optional<QImage>& image);

// {"reply": text, "emotion": emotion} as the model's final content.
ScriptedReply spokenReply(const QString& text, const QString& emotion = QStringLiteral("happy"));
// An assistant message calling several tools in one round: (id, name, arguments) each; a null
// id leaves the call without one.
ScriptedReply toolCalls(const QList<std::tuple<QString, QString, QJsonObject>>& calls);

// The messages of a recorded chat request.
QJsonArray messagesOf(const RecordedRequest& request);

// A conversation of `count` messages alternating user and assistant, starting with the user.
ChatSession sessionOf(int count, const QDateTime& start);

// The engine's parts with their stores in a temporary home, talking to a scripted gateway, with
// time, chance, timers and the pointer in the test's hands. The core is built on first use, from
// `character`, `config` and `spriteRoot` as they are then.
class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;

    MascotCore& core();
    Conversation& conversation() { return core().conversation(); }
    SpriteAnimator& animator() { return core().animator(); }
    IdleLife& idleLife() { return core().idleLife(); }
    ExpressionStore& sprites() { return core().sprites(); }
    ChatLogStore& logStore() { return core().logStore(); }
    PersonaStore& personaStore() { return core().personaStore(); }
    SleepManager& sleepManager() { return core().sleepManager(); }
    // Sends and waits until the turn's coroutine has ended.
    void sendAndWait(const QString& text);
    // The one session file in "chatlogs", parsed, once every save has been written.
    QJsonObject storedSession() const;

    TempHome home;
    QTemporaryDir bundle;
    ScriptedGateway gateway;
    FakeClock clock;
    FakeRandom random;
    FakeRandom spriteRandom;
    FakeRandom personaRandom;
    FakeScheduler scheduler{clock};
    FakePointer pointer;
    MascotCharacter character = MascotCharacter::defaultCharacter();
    AppConfig config;
    QString spriteRoot = bundle.path();

private:
    std::unique_ptr<MascotCore> built;
};

}  // namespace kiroa::test
