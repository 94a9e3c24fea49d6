/*
 * Builds the mascot's stores and engine parts in dependency order and then starts their timers.
 * Every seam left null in the options falls back to the system's own clock, random source,
 * scheduler or pointer. The sprites and the persona store may get random sources of their own. The
 * shared clock, random source and scheduler go to the animator, the conversation and idle life
 * alike, so one replacement seam drives all three.
 */
#include "conversation/MascotCore.h"

#include "conversation/Conversation.h"
#include "conversation/IdleLife.h"
#include "history/ChatLogStore.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/ExpressionStore.h"
#include "sprites/SpriteAnimator.h"
#include "support/Clock.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

namespace kiroa {

MascotCore::MascotCore(const MascotCharacter& character, AppConfig config, const AppPaths& paths,
                       MascotCoreOptions options)
    : m_character(character) {
    // Resolved once here, so every part built below receives the same instance.
    const Clock& clock = options.clock ? *options.clock : Clock::system();
    RandomSource& random = options.random ? *options.random : RandomSource::system();
    Scheduler& scheduler = options.scheduler ? *options.scheduler : Scheduler::system();
    m_sprites = std::make_unique<ExpressionStore>(
        m_character, options.bundleRoot,
        options.spriteRandom ? *options.spriteRandom : RandomSource::system());
    // Before the animator shows the first sprite, so that not even that one is kept at full size.
    m_sprites->limitDecodedSize(options.spritePixelSize);
    m_logStore = std::make_unique<ChatLogStore>(paths, options.deferChatLogReload);
    m_personaStore = std::make_unique<PersonaStore>(
        paths, clock, options.personaRandom ? *options.personaRandom : RandomSource::system());
    m_sleepManager = std::make_unique<SleepManager>(paths, clock);
    m_animator = std::make_unique<SpriteAnimator>(*m_sprites, random, scheduler);
    // The config is moved in here and not read again afterwards.
    m_conversation =
        std::make_unique<Conversation>(m_character, std::move(config), *m_animator, *m_logStore,
                                       *m_personaStore, *m_sleepManager, clock);
    m_idleLife = std::make_unique<IdleLife>(
        *m_conversation, *m_animator, *m_personaStore, *m_sleepManager,
        IdleLife::Seams{
            .clock = clock,
            .random = random,
            .scheduler = scheduler,
            .pointer = options.pointer ? *options.pointer : PointerSource::system(),
        });
    // The timers draw their first intervals in this order: idle, blink, motion.
    m_idleLife->start();
    m_animator->start();
}

// Defaulted in this file, where the part types are complete. Members are destroyed in reverse
// order of declaration, so idle life goes first and the sprite store last.
MascotCore::~MascotCore() = default;

}  // namespace kiroa
