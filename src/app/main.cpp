#include "agent/WorkspaceAgent.h"
#include "app/AppShell.h"
#include "app/UnattendedModes.h"
#include "config/AppConfig.h"
#include "conversation/MascotState.h"
#include "history/ChatLogStore.h"
#include "llm/ModelRouter.h"
#include "persona/MascotCharacter.h"
#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/ExpressionStore.h"
#include "support/Clock.h"
#include "support/RandomSource.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>

namespace {

bool unattended() {
    return kiroa::environmentHas("KIROA_AGENT_TASK") || kiroa::environmentHas("KIROA_MODELS") ||
           kiroa::environmentHas("KIROA_CHAT_TASK");
}

// The start modes that run without a display: an agent task, the routing table, a chat turn.
int runUnattended(int argc, char** argv) {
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
        QTimer::singleShot(0, &app,
                           [&state, &logStore] { kiroa::runChatTaskMode(state, logStore); });
        return app.exec();
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (unattended())
        return runUnattended(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kiroa"));
    QApplication::setQuitOnLastWindowClosed(false);
    kiroa::AppShell shell;
    if (!shell.launch())
        return 0;
    return app.exec();
}
