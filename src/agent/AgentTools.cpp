#include "agent/AgentTools.h"

#include "agent/TextLength.h"
#include "support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace kiroa {
namespace {

constexpr qint64 maxReadBytes = 200'000;
constexpr qsizetype maxWriteCharacters = 400'000;

// Documents the tools create are ordinary user files.
constexpr QFileDevice::Permissions documentPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;

QString trimSpacesAndTabs(const QString& text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

QString withTrailingSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

bool isWithin(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(withTrailingSlash(folder));
}

// Orders by Unicode code point, which UTF-16 comparison does not do beyond U+D7FF.
bool codePointLess(const QString& a, const QString& b) {
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

QJsonObject argumentObject(const QString& arguments) {
    return QJsonDocument::fromJson(arguments.toUtf8()).object();
}

ToolOutcome failure(const ToolError& error) {
    return {QStringLiteral("エラー: ") + error.description(),
            QStringLiteral("⚠️ ") + error.description()};
}

}  // namespace

QString AgentTools::rootFor(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

AgentTools::AgentTools(const QString& root)
    : rootPath(QDir::cleanPath(root)), rootPrefix(withTrailingSlash(rootPath)) {}

bool AgentTools::isInsideRoot(const QString& absolutePath) const {
    return isWithin(absolutePath, rootPath);
}

ToolResult<QString> AgentTools::resolve(const QString& path) const {
    const QString trimmed = trimSpacesAndTabs(path);
    // The file system would cut the path at a NUL character, after the checks below.
    if (trimmed.contains(QChar(u'\0')))
        return ToolError(ToolError::Kind::outside, path);
    const QString candidate = (trimmed.isEmpty() || trimmed == u"." || trimmed == u"/")
                                  ? rootPath
                                  : QDir::cleanPath(rootPath + u'/' + trimmed);
    if (!isInsideRoot(candidate) || !linksStayInside(candidate))
        return ToolError(ToolError::Kind::outside, path);
    return candidate;
}

// Follows the candidate's components from the root: every symbolic link met on the way must lead
// to a place inside the root. A link that dangles or loops is refused too: writing through it
// would create its target, wherever that is.
bool AgentTools::linksStayInside(const QString& candidate) const {
    const QString canonicalRoot = QFileInfo(rootPath).canonicalFilePath();
    const QString realRoot = canonicalRoot.isEmpty() ? rootPath : canonicalRoot;
    QString current = realRoot;
    const QStringList components = candidate.mid(rootPrefix.size()).split(u'/', Qt::SkipEmptyParts);
    for (const QString& component : components) {
        current = withTrailingSlash(current) + component;
        const QFileInfo info(current);
        if (info.isSymLink()) {
            // A link that leads nowhere (dangling, or a loop) has no canonical target.
            const QString target = info.exists() ? info.canonicalFilePath() : QString();
            if (target.isEmpty() || !isWithin(target, realRoot))
                return false;
            current = target;
        } else if (!info.exists()) {
            return true;
        }
    }
    return true;
}

QString AgentTools::relativePath(const QString& absolutePath) const {
    if (absolutePath == rootPath)
        return QStringLiteral(".");
    if (absolutePath.startsWith(rootPrefix))
        return absolutePath.mid(rootPrefix.size());
    return absolutePath;
}

ToolResult<QString> AgentTools::listDir(const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    const QFileInfo folder(resolved.value());
    if (!folder.exists())
        return ToolError(ToolError::Kind::notFound, path);
    if (!folder.isDir())
        return ToolError(ToolError::Kind::notDirectory, path);
    if (!folder.isReadable())
        return ToolError(ToolError::Kind::readFailed, path);

    QFileInfoList entries =
        QDir(resolved.value())
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    if (entries.isEmpty())
        return QStringLiteral("(空ディレクトリ)");
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return codePointLess(a.fileName(), b.fileName());
    });
    QStringList lines;
    for (const QFileInfo& entry : entries) {
        const QString name = relativePath(withTrailingSlash(resolved.value()) + entry.fileName());
        lines.append(entry.isDir() ? name + u'/'
                                   : name + QStringLiteral(" (%1 bytes)").arg(entry.size()));
    }
    return lines.join(u'\n');
}

ToolResult<QString> AgentTools::readFile(const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    const QFileInfo info(resolved.value());
    if (!info.exists())
        return ToolError(ToolError::Kind::notFound, path);
    if (info.isDir())
        return ToolError(ToolError::Kind::isDirectory, path);
    // Only regular files: opening a FIFO or a device could block the caller for good.
    if (!info.isFile())
        return ToolError(ToolError::Kind::readFailed, path);
    if (info.size() > maxReadBytes)
        return ToolError(ToolError::Kind::tooLarge, path);

    QFile file(resolved.value());
    if (!file.open(QIODevice::ReadOnly))
        return ToolError(ToolError::Kind::readFailed, path);
    const QByteArray bytes = file.read(maxReadBytes + 1);
    if (bytes.size() > maxReadBytes)
        return ToolError(ToolError::Kind::tooLarge, path);
    return QString::fromUtf8(bytes);
}

ToolResult<QString> AgentTools::writeResolved(const QString& absolutePath, const QString& path,
                                              const QByteArray& bytes) const {
    const QFileInfo target(absolutePath);
    if (!QDir().mkpath(target.path()))
        return ToolError(ToolError::Kind::createFolderFailed, path);
    const QFileDevice::Permissions permissions =
        target.exists() ? target.permissions() : documentPermissions;
    if (!writeFileAtomically(absolutePath, bytes, permissions))
        return ToolError(ToolError::Kind::writeFailed, path);
    return absolutePath;
}

ToolResult<QString> AgentTools::writeFile(const QString& path, const QString& content) const {
    const qsizetype characters = characterCount(content);
    if (characters > maxWriteCharacters)
        return ToolError(ToolError::Kind::tooLarge, path);
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    const bool existed = QFileInfo::exists(resolved.value());
    const ToolResult<QString> written = writeResolved(resolved.value(), path, content.toUtf8());
    if (!written.ok())
        return written;
    return (existed ? QStringLiteral("上書き保存: ") : QStringLiteral("新規作成: ")) +
           relativePath(resolved.value()) + QStringLiteral(" (%1 文字)").arg(characters);
}

ToolResult<QString> AgentTools::makeDir(const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    if (!QDir().mkpath(resolved.value()))
        return ToolError(ToolError::Kind::createFolderFailed, path);
    return QStringLiteral("ディレクトリ作成: ") + relativePath(resolved.value()) + u'/';
}

ToolResult<QString> AgentTools::saveData(const QByteArray& data, const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    return writeResolved(resolved.value(), path, data);
}

ToolOutcome AgentTools::runFileTool(const QString& name, const QString& arguments) const {
    const QJsonObject object = argumentObject(arguments);
    const QString path = object.value(u"path").toString();

    if (name == u"list_dir" || name == u"read_file") {
        const bool listing = name == u"list_dir";
        const ToolResult<QString> result = listing ? listDir(path) : readFile(path);
        if (!result.ok())
            return failure(result.error());
        return {result.value(),
                (listing ? QStringLiteral("📂 一覧: ") : QStringLiteral("📄 読込: ")) + path};
    }
    if (name == u"write_file" || name == u"make_dir") {
        const bool writing = name == u"write_file";
        const ToolResult<QString> result =
            writing ? writeFile(path, object.value(u"content").toString()) : makeDir(path);
        if (!result.ok())
            return failure(result.error());
        return {result.value(),
                (writing ? QStringLiteral("✍️ ") : QStringLiteral("📁 ")) + result.value()};
    }
    return {QStringLiteral("不明なツール: ") + name,
            QStringLiteral("⚠️ 不明なツール: ") + name};
}

}  // namespace kiroa
