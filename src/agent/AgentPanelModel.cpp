#include "agent/AgentPanelModel.h"

#include "agent/WorkspaceAgent.h"
#include "agent/WorkspaceFiles.h"

#include <QDir>

namespace kiroa {

AgentPanelModel::AgentPanelModel(WorkspaceAgent& agent, QObject* parent)
    : QObject(parent), observed(agent), logCount(agent.log().size()) {
    connect(&agent, &WorkspaceAgent::workspaceChanged, this, &AgentPanelModel::refreshFiles);
    connect(&agent, &WorkspaceAgent::logChanged, this, [this] {
        if (observed.log().size() == logCount)
            return;
        logCount = observed.log().size();
        refreshFiles();
    });
}

QString AgentPanelModel::filePath(const QString& relative) const {
    return observed.workspace() ? QDir(*observed.workspace()).filePath(relative) : QString();
}

bool AgentPanelModel::canRun(const QString& text) const {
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
    if (fresh == fileList)
        return;
    fileList = std::move(fresh);
    emit filesChanged();
}

}  // namespace kiroa
