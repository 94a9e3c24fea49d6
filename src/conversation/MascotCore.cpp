#include "conversation/MascotCore.h"

#include "conversation/MascotState.h"
#include "history/ChatLogStore.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/ExpressionStore.h"
#include "support/Clock.h"
#include "support/RandomSource.h"

namespace kiroa {

MascotCore::MascotCore(const MascotCharacter& character, AppConfig config, const AppPaths& paths,
                       MascotCoreOptions options)
    : who(character) {
    const Clock& clock = options.clock ? *options.clock : Clock::system();
    spriteStore = std::make_unique<ExpressionStore>(
        who, options.bundleRoot,
        options.spriteRandom ? *options.spriteRandom : RandomSource::system());
    // Before the engine shows its first sprite, so that not even that one is kept at full size.
    spriteStore->limitDecodedSize(options.spritePixelSize);
    chatLog = std::make_unique<ChatLogStore>(paths, options.deferChatLogReload);
    persona = std::make_unique<PersonaStore>(
        paths, clock, options.personaRandom ? *options.personaRandom : RandomSource::system());
    sleep = std::make_unique<SleepManager>(paths, clock);
    state =
        std::make_unique<MascotState>(*spriteStore, std::move(config), *chatLog, *persona, *sleep,
                                      MascotSeams{
                                          .clock = &clock,
                                          .random = options.random,
                                          .scheduler = options.scheduler,
                                          .pointer = options.pointer,
                                      });
}

MascotCore::~MascotCore() = default;

}  // namespace kiroa
