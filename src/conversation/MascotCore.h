#pragma once

#include "config/AppConfig.h"
#include "persona/MascotCharacter.h"
#include "support/AppPaths.h"
#include "support/ResourceBundle.h"

#include <QSize>
#include <QString>

#include <memory>

namespace kiroa {

class ChatLogStore;
class Clock;
class ExpressionStore;
class MascotState;
class PersonaStore;
class PointerSource;
class RandomSource;
class Scheduler;
class SleepManager;

// Where the core finds its sprites and what it runs on. A null seam is the system's own.
struct MascotCoreOptions {
    QString bundleRoot = resourceBundleRoot();
    // The engine's, the persona store's and the sleep manager's time.
    const Clock* clock = nullptr;
    RandomSource* random = nullptr;
    RandomSource* spriteRandom = nullptr;
    RandomSource* personaRandom = nullptr;
    Scheduler* scheduler = nullptr;
    const PointerSource* pointer = nullptr;
    // The pixel size sprites are drawn at; they are decoded no larger. Empty: their own size.
    QSize spritePixelSize = {};
    // The chat log's list of past sessions is read when the owner calls its `reload`.
    bool deferChatLogReload = false;
};

// The core of the mascot, built in one place: the character's sprites, the chat log, the persona
// and the sleep stores in `paths`, and the engine over them under `config`.
class MascotCore final {
public:
    MascotCore(const MascotCharacter& character, AppConfig config, const AppPaths& paths,
               MascotCoreOptions options = {});
    ~MascotCore();
    MascotCore(const MascotCore&) = delete;
    MascotCore& operator=(const MascotCore&) = delete;

    const MascotCharacter& character() const { return who; }
    ExpressionStore& sprites() const { return *spriteStore; }
    ChatLogStore& logStore() const { return *chatLog; }
    PersonaStore& personaStore() const { return *persona; }
    SleepManager& sleepManager() const { return *sleep; }
    MascotState& engine() const { return *state; }

private:
    MascotCharacter who;
    // The engine refers to the stores; it is declared last so it goes first.
    std::unique_ptr<ExpressionStore> spriteStore;
    std::unique_ptr<ChatLogStore> chatLog;
    std::unique_ptr<PersonaStore> persona;
    std::unique_ptr<SleepManager> sleep;
    std::unique_ptr<MascotState> state;
};

}  // namespace kiroa
