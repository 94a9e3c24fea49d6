#pragma once

#include "agent/AgentTools.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace kiroa::test {

// A temporary folder with a workspace "ws" and, beside it, a folder "outside" holding
// "secret.txt". `root()` is the workspace with its links resolved, as the tools expect it.
class WorkspaceFolder final {
public:
    WorkspaceFolder() {
        QDir().mkpath(base.path(QStringLiteral("ws")));
        base.write(QStringLiteral("outside/secret.txt"), "secret");
        rootPath = QFileInfo(base.path(QStringLiteral("ws"))).canonicalFilePath();
    }

    QString root() const { return rootPath; }
    QString path(const QString& relative) const { return rootPath + u'/' + relative; }
    QString outside(const QString& relative = {}) const {
        return QFileInfo(base.path(QStringLiteral("outside"))).canonicalFilePath() +
               (relative.isEmpty() ? QString() : u'/' + relative);
    }
    const TempHome& home() const { return base; }

    void write(const QString& relative, const QByteArray& bytes) const {
        base.write(QStringLiteral("ws/") + relative, bytes);
    }
    QByteArray read(const QString& relative) const {
        return base.read(QStringLiteral("ws/") + relative);
    }
    void makeDir(const QString& relative) const { QDir().mkpath(path(relative)); }
    // A symbolic link at `relative` inside the workspace pointing to `target`.
    void link(const QString& relative, const QString& target) const {
        QDir().mkpath(QFileInfo(path(relative)).path());
        if (!QFile::link(target, path(relative)))
            throw std::runtime_error("cannot create a symbolic link");
    }

private:
    TempHome base;
    QString rootPath;
};

// The report of a write, or its failure: the form the other file operations give.
inline ToolResult<QString> reportOf(const ToolResult<WrittenFile>& written) {
    if (!written.ok())
        return written.error();
    return written.value().report;
}

}  // namespace kiroa::test
