#include "agent/WorkspaceAgent.h"
#include "app/AppShell.h"
#include "app/UnattendedModes.h"
#include "config/AppConfig.h"
#include "conversation/MascotCore.h"
#include "llm/ModelRouter.h"
#include "persona/MascotCharacter.h"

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
        const kiroa::MascotCore core(kiroa::MascotCharacter::find(config.characterID), config,
                                     kiroa::AppPaths::forCurrentUser());
        QTimer::singleShot(
            0, &app, [&core] { kiroa::runChatTaskMode(core.conversation(), core.logStore()); });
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
