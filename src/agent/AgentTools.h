#pragma once

#include "agent/ToolError.h"
#include "llm/CancellationToken.h"
#include "llm/HttpExchange.h"
#include "llm/OpenAIClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>

namespace kiroa {

struct PageFetchOptions {
    // The longest silence and the longest time in all, redirects included.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
    // Where no page may come from, redirects included; by default this machine and the local
    // network.
    std::function<bool(const QHostAddress&)> refusesAddress = isLocalAddress;
};

// What one tool run gives back: `result` goes to the model as the tool message, `summary` is the
// line for the user's activity log.
struct ToolOutcome {
    QString result;
    QString summary;

    bool operator==(const ToolOutcome&) const = default;
};

// The tools the model may call, confined to the folder `root`. Every path a tool receives is
// taken relative to the root; a path that leaves it, lexically or through a symbolic link, is
// refused before the file system is touched beyond the root. The files are reached through the
// root held open (ConfinedFolder), so a link swapped in between the check and the use cannot lead
// outside either. A tool run never throws: every failure becomes a ToolOutcome. Used by the
// workspace agent (rooted at the workspace) and by the conversation (rooted at the output
// folder). Copies share the held root.
class AgentTools final {
public:
    // `root` should already be absolute with its links resolved; it is cleaned lexically here.
    // `allowLocalFetch` lets fetch_url read pages on this machine and the local network.
    explicit AgentTools(const QString& root, bool allowLocalFetch = false);
    // `folder` standardised with its links resolved, so that links inside it can be judged; the
    // cleaned path when it does not exist yet.
    static QString rootFor(const QString& folder);

    const QString& root() const { return rootPath; }

    // The absolute path inside the root that `path` names, or the `outside` error.
    ToolResult<QString> resolve(const QString& path) const;
    // `absolutePath` relative to the root: "." for the root itself, the full path when it is not
    // inside the root.
    QString relativePath(const QString& absolutePath) const;

    ToolResult<QString> listDir(const QString& path) const;
    ToolResult<QString> readFile(const QString& path) const;
    ToolResult<QString> writeFile(const QString& path, const QString& content) const;
    ToolResult<QString> makeDir(const QString& path) const;
    // Writes `data` at `path` atomically, creating the folders; returns the file's absolute path.
    ToolResult<QString> saveData(const QByteArray& data, const QString& path) const;

    // Runs list_dir, read_file, write_file or make_dir with the JSON `arguments` text.
    ToolOutcome runFileTool(const QString& name, const QString& arguments) const;

    // GETs an http(s) page and returns its text. At most 600,000 bytes of the body are
    // received. Redirects are followed by hand, each target checked like the first address.
    static QCoro::Task<ToolOutcome> fetchURL(QString url, CancellationTokenPtr cancellation = {},
                                             PageFetchOptions options = {});

    // Runs any tool by name: the network tools through `client`, the file tools here.
    QCoro::Task<ToolOutcome> execute(QString name, QString arguments, OpenAIClient client,
                                     CancellationTokenPtr cancellation = {}) const;

private:
    bool isInsideRoot(const QString& absolutePath) const;
    // The components below the root of a path resolve() gave.
    QStringList componentsOf(const QString& absolutePath) const;
    // Writes atomically, creating the folders; the value says whether the file existed.
    ToolResult<bool> writeResolved(const QString& absolutePath, const QString& path,
                                   const QByteArray& bytes) const;
    QCoro::Task<ToolOutcome> generateImage(QString prompt, QString filename, QString size,
                                           OpenAIClient client,
                                           CancellationTokenPtr cancellation) const;

    QString rootPath;
    QString rootPrefix;
    bool localFetchAllowed;
    std::shared_ptr<const ConfinedFolder> folder;
};

}  // namespace kiroa
