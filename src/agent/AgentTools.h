#pragma once

#include "agent/ToolError.h"
#include "llm/CancellationToken.h"
#include "llm/HttpExchange.h"
#include "llm/OpenAIClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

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
// line for the user's activity log, `writtenFile` the absolute path of the file the tool wrote.
struct ToolOutcome {
    QString result;
    QString summary;
    std::optional<QString> writtenFile{};

    bool operator==(const ToolOutcome&) const = default;
};

// A file a tool wrote: its absolute path and the line that reports it to the model.
struct WrittenFile {
    QString path;
    QString report;

    bool operator==(const WrittenFile&) const = default;
};

// The tools the model may call, confined to the folder `root`. Every path a tool receives is
// taken relative to the root; a path that leaves it, lexically or through a symbolic link, is
// refused before the file system is touched beyond the root. The files are reached through the
// root held open (ConfinedFolder), so a link swapped in between the check and the use cannot lead
// outside either. The network tools never throw: every failure becomes a ToolOutcome. The tool
// registry (ToolRegistry.h) runs these operations for the model's calls, for the workspace agent
// (rooted at the workspace) and for the conversation (rooted at the output folder). Copies share
// the held root.
class AgentTools final {
public:
    // `root` should already be absolute with its links resolved; it is cleaned lexically here.
    explicit AgentTools(const QString& root);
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
    ToolResult<WrittenFile> writeFile(const QString& path, const QString& content) const;
    ToolResult<QString> makeDir(const QString& path) const;
    // Writes `data` at `path` atomically, creating the folders; returns the file's absolute path.
    ToolResult<QString> saveData(const QByteArray& data, const QString& path) const;

    // GETs an http(s) page and returns its text. At most 600,000 bytes of the body are
    // received. Redirects are followed by hand, each target checked like the first address.
    static QCoro::Task<ToolOutcome> fetchURL(QString url, CancellationTokenPtr cancellation = {},
                                             PageFetchOptions options = {});
    // The answer of a web search through `client`.
    static QCoro::Task<ToolOutcome> webSearch(QString query, OpenAIClient client,
                                              CancellationTokenPtr cancellation = {});
    // Generates an image through `client` and saves it as the PNG file `filename`. The object
    // must outlive the run.
    QCoro::Task<ToolOutcome> generateImage(QString prompt, QString filename, QString size,
                                           OpenAIClient client,
                                           CancellationTokenPtr cancellation = {}) const;

private:
    bool isInsideRoot(const QString& absolutePath) const;
    // The components below the root of a path resolve() gave.
    QStringList componentsOf(const QString& absolutePath) const;
    // Writes atomically, creating the folders; the value says whether the file existed.
    ToolResult<bool> writeResolved(const QString& absolutePath, const QString& path,
                                   const QByteArray& bytes) const;

    QString rootPath;
    QString rootPrefix;
    std::shared_ptr<const ConfinedFolder> folder;
};

}  // namespace kiroa
