#include "agent/WorkspaceAgent.h"
#include "app/AppConfig.h"
#include "app/UnattendedModes.h"
#include "llm/ModelRouter.h"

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
    std::fputs(
        "kiroa: the desktop mascot is not part of this build yet; "
        "set KIROA_AGENT_TASK to run an agent task or KIROA_MODELS to print the model "
        "routing.\n",
        stderr);
    return 1;
}
