#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace kiroa {

class FileRevealer;
class WorkspaceAgent;

// The agent panel without its widgets: the workspace's file list and the rules of the run
// button. It observes the agent and hands it typed requests; it never talks to a model itself.
// The file list is read again whenever the workspace changes or the log grows.
class AgentPanelModel final : public QObject {
    Q_OBJECT

public:
    explicit AgentPanelModel(WorkspaceAgent& agent, QObject* parent = nullptr);

    WorkspaceAgent& agent() const { return observed; }
    // Paths relative to the workspace, sorted; empty without a workspace.
    const QStringList& files() const { return fileList; }
    // The absolute path of one entry of files().
    QString filePath(const QString& relative) const;
    // Opens one entry of files() with the desktop's application for it. A program, script or
    // launcher (which the desktop might run rather than show) is shown in the file manager
    // instead: the agent writes what a model tells it to. A file gone since the listing does
    // nothing.
    void openFile(const QString& relative, FileRevealer& revealer) const;

    // A request can start: it holds more than white space, a workspace is chosen and no task
    // runs.
    bool canRun(const QString& text) const;
    // Starts the agent on `text` trimmed of white space when canRun(); false (nothing done)
    // otherwise.
    bool run(const QString& text);
    // Stops the running task, if any.
    void stop();
    void refreshFiles();

signals:
    void filesChanged();

private:
    WorkspaceAgent& observed;
    QStringList fileList;
};

}  // namespace kiroa
