/*
 * Backs the agent panel: it watches a WorkspaceAgent, keeps the list of workspace files current
 * and passes run, stop and open requests on to the agent or the revealer. The list is rebuilt when
 * the agent reports a new workspace or a change to its log, and filesChanged fires only when the
 * list really differs. Paths from the panel are relative to the current workspace; with no
 * workspace they resolve to an empty path and opening does nothing.
 */
#include "agent/AgentPanelModel.h"

#include "agent/WorkspaceAgent.h"
#include "agent/WorkspaceFiles.h"

#include "platform/FileRevealer.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace kiroa {

AgentPanelModel::AgentPanelModel(WorkspaceAgent& agent, QObject* parent)
    : QObject(parent), observed(agent) {
    connect(&agent, &WorkspaceAgent::workspaceChanged, this, &AgentPanelModel::refreshFiles);
    // A log change can mean the agent wrote files, so the list is refreshed then too.
    connect(&agent, &WorkspaceAgent::logChanged, this, &AgentPanelModel::refreshFiles);
}

QString AgentPanelModel::filePath(const QString& relative) const {
    return observed.workspace() ? QDir(*observed.workspace()).filePath(relative) : QString();
}

namespace {

// Files a desktop may start instead of showing.
bool runnable(const QFileInfo& file) {
    // Executable and script files are only revealed, so the revealer shows them rather than
    // opening them.
    if (file.isExecutable())
        return true;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    for (const char* program :
         {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
          "application/x-desktop", "application/x-ms-dos-executable", "application/x-msi",
          "application/vnd.appimage", "application/x-java-archive", "application/x-perl",
          "text/x-python", "application/x-ruby"}) {
        if (type.inherits(QString::fromLatin1(program)))
            return true;
    }
    return false;
}

}  // namespace

void AgentPanelModel::openFile(const QString& relative, FileRevealer& revealer) const {
    const QFileInfo file(filePath(relative));
    // An empty path would name the workspace folder itself, so it is refused along with anything
    // that is not a file.
    if (relative.isEmpty() || !file.isFile())
        return;
    if (runnable(file))
        revealer.reveal(file.absoluteFilePath());
    else
        revealer.open(QUrl::fromLocalFile(file.absoluteFilePath()));
}

bool AgentPanelModel::canRun(const QString& text) const {
    // Blank text, no workspace or a run already under way each rule out a new run.
    return !text.trimmed().isEmpty() && observed.workspace() && !observed.isRunning();
}

bool AgentPanelModel::run(const QString& text) {
    if (!canRun(text))
        return false;
    observed.run(text.trimmed());
    return true;
}

void AgentPanelModel::stop() {
    observed.cancel();
}

void AgentPanelModel::refreshFiles() {
    QStringList fresh =
        observed.workspace() ? listWorkspaceFiles(*observed.workspace()) : QStringList();
    // An unchanged list emits nothing, so frequent log changes do not cause needless updates.
    if (fresh == fileList)
        return;
    fileList = std::move(fresh);
    emit filesChanged();
}

}  // namespace kiroa
