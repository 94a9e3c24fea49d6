#include "agent/WorkspaceAgent.h"
#include "app/AppConfig.h"
#include "app/UnattendedModes.h"
#include "conversation/MascotState.h"
#include "history/ChatLogStore.h"
#include "llm/ModelRouter.h"
#include "mascot/ExpressionStore.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "support/Clock.h"
#include "support/RandomSource.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kiroa"));

    const kiroa::AppConfig config = kiroa::AppConfig::load();
    kiroa::ModelRouter::shared().configure(config);

    if (kiroa::environmentHas("KIROA_AGENT_TASK")) {
        kiroa::WorkspaceAgent agent(config);
        QTimer::singleShot(0, &app, [&agent] { kiroa::runAgentTaskMode(agent); });
        return app.exec();
    }
    if (kiroa::environmentHas("KIROA_MODELS")) {
        kiroa::printRoutingTable();
        return 0;
    }
    if (kiroa::environmentHas("KIROA_CHAT_TASK")) {
        kiroa::MascotCharacter::setCurrent(kiroa::MascotCharacter::find(config.characterID));
        const kiroa::AppPaths paths = kiroa::AppPaths::forCurrentUser();
        kiroa::ExpressionStore sprites(kiroa::MascotCharacter::current());
        kiroa::ChatLogStore logStore(paths);
        kiroa::PersonaStore personaStore(paths, kiroa::Clock::system(),
                                         kiroa::RandomSource::system());
        kiroa::SleepManager sleepManager(paths, kiroa::Clock::system());
        kiroa::MascotState state(sprites, config, logStore, personaStore, sleepManager);
        QTimer::singleShot(0, &app, [&state] { kiroa::runChatTaskMode(state); });
        return app.exec();
    }
    std::fputs(
        "kiroa: the desktop mascot is not part of this build yet; "
        "set KIROA_AGENT_TASK to run an agent task, KIROA_CHAT_TASK to run a chat turn or "
        "KIROA_MODELS to print the model routing.\n",
        stderr);
    return 1;
}
