#pragma once

#include "config/AppConfig.h"
#include "persona/MascotCharacter.h"
#include "support/AppPaths.h"
#include "support/ResourceBundle.h"

#include <QString>

#include <memory>

namespace kiroa {

class ChatLogStore;
class Clock;
class Conversation;
class ExpressionStore;
class IdleLife;
class PersonaStore;
class PointerSource;
class RandomSource;
class Scheduler;
class SleepManager;
class SpriteAnimator;

// Where the core finds its sprites and what it runs on. A null seam is the system's own.
struct MascotCoreOptions {
    QString bundleRoot = resourceBundleRoot();
    // The conversation's, idle life's, the persona store's and the sleep manager's time.
    const Clock* clock = nullptr;
    // Idle life's and the animator's chance.
    RandomSource* random = nullptr;
    RandomSource* spriteRandom = nullptr;
    RandomSource* personaRandom = nullptr;
    Scheduler* scheduler = nullptr;
    const PointerSource* pointer = nullptr;
};

// The core of the mascot, built in one place: the character's sprites, the chat log, the persona
// and the sleep stores in `paths`, and over them, under `config`, the three parts of the engine:
// the sprite animator, the conversation and idle life, wired to each other.
class MascotCore final {
public:
    MascotCore(const MascotCharacter& character, AppConfig config, const AppPaths& paths,
               MascotCoreOptions options = {});
    ~MascotCore();
    MascotCore(const MascotCore&) = delete;
    MascotCore& operator=(const MascotCore&) = delete;

    const MascotCharacter& character() const { return m_character; }
    ExpressionStore& sprites() const { return *m_sprites; }
    ChatLogStore& logStore() const { return *m_logStore; }
    PersonaStore& personaStore() const { return *m_personaStore; }
    SleepManager& sleepManager() const { return *m_sleepManager; }
    SpriteAnimator& animator() const { return *m_animator; }
    Conversation& conversation() const { return *m_conversation; }
    IdleLife& idleLife() const { return *m_idleLife; }

private:
    MascotCharacter m_character;
    // Each part refers to those declared before it, and goes before them.
    std::unique_ptr<ExpressionStore> m_sprites;
    std::unique_ptr<ChatLogStore> m_logStore;
    std::unique_ptr<PersonaStore> m_personaStore;
    std::unique_ptr<SleepManager> m_sleepManager;
    std::unique_ptr<SpriteAnimator> m_animator;
    std::unique_ptr<Conversation> m_conversation;
    std::unique_ptr<IdleLife> m_idleLife;
};

}  // namespace kiroa
