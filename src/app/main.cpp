#include "agent/WorkspaceAgent.h"
#include "app/AppShell.h"
#include "app/ScreenshotMode.h"
#include "app/UnattendedModes.h"
#include "app/WaylandSession.h"
#include "config/AppConfig.h"
#include "conversation/MascotCore.h"
#include "llm/ModelRouter.h"
#include "persona/MascotCharacter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstring>

namespace {

bool versionAsked(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    return false;
}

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
    if (versionAsked(argc, argv)) {
        std::printf("kiroa %s\n", KIROA_VERSION);
        return 0;
    }
    // Sprites are decoded at full size and scaled down at once. glibc raises its mmap threshold
    // each time such a buffer is freed, after which the next ones come from the heap and their
    // pages stay with the process; a fixed threshold hands them back when they are freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (unattended())
        return runUnattended(argc, argv);
    kiroa::preferXWaylandInWaylandSession(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kiroa"));
    QApplication::setApplicationVersion(QStringLiteral(KIROA_VERSION));
    // Ties her windows to the menu entry, whose icon the desktop then shows for them.
    QApplication::setDesktopFileName(QStringLiteral("kiroa"));
    QApplication::setQuitOnLastWindowClosed(false);
    // Widgets without a font of their own write in the family and face of her bubble: another
    // family for a few labels would load another font, a megabyte for a CJK face.
    QFont uiFont = QApplication::font();
    uiFont.setFamilies({QStringLiteral("Noto Sans CJK JP")});
    uiFont.setStyleName(QStringLiteral("Regular"));
    QApplication::setFont(uiFont);
    if (kiroa::environmentHas("KIROA_SNAPSHOT_DIR")) {
        // Everything the pictures need is written into a home folder of their own.
        const QTemporaryDir home;
        if (!home.isValid())
            return 1;
        kiroa::AppShell shell(kiroa::AppPaths{home.path()}, kiroa::AppShell::Mode::screenshot);
        const kiroa::ScreenshotMode snapshots(shell, qEnvironmentVariable("KIROA_SNAPSHOT_DIR"));
        shell.launch();
        return app.exec();
    }
    kiroa::AppShell shell;
    if (!shell.launch())
        return 0;
    return app.exec();
}
