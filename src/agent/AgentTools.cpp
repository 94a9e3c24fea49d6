/*
 * Carries out the file tools confined to one root. Each tool passes the model's path through
 * resolve(), which joins it to the root, cleans it lexically and has the held ConfinedFolder check
 * its components; the tool then works on those components through that folder. Failures come back
 * as a ToolError carrying the path the model gave, successes as the text the model is shown.
 */
#include "agent/AgentTools.h"

#include "support/TextLength.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

namespace kiroa {
namespace {

// The read limit is in bytes and is handed to the folder; the write limit is in characters and is
// checked before anything is resolved.
constexpr qint64 maxReadBytes = 200'000;
constexpr qsizetype maxWriteCharacters = 400'000;

// Documents the tools create are ordinary user files.
constexpr QFileDevice::Permissions documentPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::ReadOther;

// Unlike QString::trimmed(), this strips only spaces and tabs and keeps newlines: "  a\t" gives
// "a".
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
    // The added slash keeps a sibling out: with folder "/w/root", "/w/root2" is not within it,
    // while "/w/root/a" is.
    return path == folder || path.startsWith(withTrailingSlash(folder));
}

// Orders by Unicode code point, which UTF-16 comparison does not do beyond U+D7FF.
bool codePointLess(const QString& a, const QString& b) {
    // Example: U+1F600 is stored as a surrogate pair beginning 0xD83D, which UTF-16 comparison
    // puts before U+FF21; by code point it comes after.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

}  // namespace

QString AgentTools::rootFor(const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist, so a folder not yet created
    // keeps its lexically cleaned form.
    return canonical.isEmpty() ? QDir::cleanPath(folder) : canonical;
}

// Members initialise in declaration order, so rootPrefix and folder both see the cleaned rootPath;
// copies of this object share the same folder.
AgentTools::AgentTools(const QString& root)
    : rootPath(QDir::cleanPath(root)),
      rootPrefix(withTrailingSlash(rootPath)),
      folder(std::make_shared<const ConfinedFolder>(rootPath)) {}

bool AgentTools::isInsideRoot(const QString& absolutePath) const {
    return isWithin(absolutePath, rootPath);
}

QStringList AgentTools::componentsOf(const QString& absolutePath) const {
    // For the root itself the path is one character shorter than the prefix, so no components
    // remain; SkipEmptyParts drops the empty pieces that doubled slashes would give.
    return absolutePath.mid(rootPrefix.size()).split(u'/', Qt::SkipEmptyParts);
}

ToolResult<QString> AgentTools::resolve(const QString& path) const {
    const QString trimmed = trimSpacesAndTabs(path);
    // The file system would cut the path at a NUL character, after the checks below.
    if (trimmed.contains(QChar(u'\0')))
        return ToolError(ToolError::Kind::outside, path);
    // The model's path is always appended to the root, so "/etc/x" becomes root + "/etc/x"; ".."
    // is cleaned away first, so "../x" with root "/w" gives "/x", which isInsideRoot refuses.
    const QString candidate = (trimmed.isEmpty() || trimmed == u"." || trimmed == u"/")
                                  ? rootPath
                                  : QDir::cleanPath(rootPath + u'/' + trimmed);
    // The lexical check comes first, so only a path already under the root reaches the folder; any
    // failure the folder's check reports also refuses it.
    if (!isInsideRoot(candidate) || folder->check(componentsOf(candidate)))
        return ToolError(ToolError::Kind::outside, path);
    return candidate;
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
    auto listed = folder->list(componentsOf(resolved.value()));
    if (const FileFailure* failure = std::get_if<FileFailure>(&listed))
        return ToolError(*failure, path);
    QList<ConfinedFolder::Entry>& entries = std::get<QList<ConfinedFolder::Entry>>(listed);
    if (entries.isEmpty())
        return QStringLiteral("(空ディレクトリ)");
    // Sorted by code point so the listing does not follow UTF-16 order; std::sort is not stable,
    // so names that compare equal have no fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const ConfinedFolder::Entry& a, const ConfinedFolder::Entry& b) {
                  return codePointLess(a.name, b.name);
              });
    QStringList lines;
    for (const ConfinedFolder::Entry& entry : entries) {
        // Example: listing "docs" with the 12-byte file "a.md" and the folder "img" gives
        // "docs/a.md (12 bytes)" and "docs/img/"; at the root each line starts with the bare name.
        const QString name = relativePath(withTrailingSlash(resolved.value()) + entry.name);
        lines.append(entry.isFolder ? name + u'/'
                                    : name + QStringLiteral(" (%1 bytes)").arg(entry.size));
    }
    return lines.join(u'\n');
}

ToolResult<QString> AgentTools::readFile(const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    const auto bytes = folder->read(componentsOf(resolved.value()), maxReadBytes);
    if (const FileFailure* failure = std::get_if<FileFailure>(&bytes))
        return ToolError(*failure, path);
    // Bytes that are not valid UTF-8 become replacement characters rather than an error.
    return QString::fromUtf8(std::get<QByteArray>(bytes));
}

ToolResult<bool> AgentTools::writeResolved(const QString& absolutePath, const QString& path,
                                           const QByteArray& bytes) const {
    // Every write gets documentPermissions; a failure is reported against the model's `path`, not
    // the resolved one.
    const auto written = folder->write(componentsOf(absolutePath), bytes, documentPermissions);
    if (const FileFailure* failure = std::get_if<FileFailure>(&written))
        return ToolError(*failure, path);
    return std::get<bool>(written);
}

ToolResult<WrittenFile> AgentTools::writeFile(const QString& path, const QString& content) const {
    const qsizetype characters = characterCount(content);
    // Checked before resolving, so oversized content is refused whatever its path and nothing on
    // disk is touched.
    if (characters > maxWriteCharacters)
        return ToolError(ToolError::Kind::tooLarge, path);
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved.error();
    const ToolResult<bool> existed = writeResolved(resolved.value(), path, content.toUtf8());
    if (!existed.ok())
        return existed.error();
    // Example: writing 120 characters to a new "notes/a.md" reports "新規作成: notes/a.md (120 文字)";
    // an existing file gives "上書き保存: " instead.
    return WrittenFile{
        resolved.value(),
        (existed.value() ? QStringLiteral("上書き保存: ") : QStringLiteral("新規作成: ")) +
            relativePath(resolved.value()) + QStringLiteral(" (%1 文字)").arg(characters),
    };
}

ToolResult<QString> AgentTools::makeDir(const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    if (const std::optional<FileFailure> failure = folder->makeDir(componentsOf(resolved.value())))
        return ToolError(*failure, path);
    // The report ends in "/" so it reads as a folder, for example "ディレクトリ作成: img/".
    return QStringLiteral("ディレクトリ作成: ") + relativePath(resolved.value()) + u'/';
}

ToolResult<QString> AgentTools::saveData(const QByteArray& data, const QString& path) const {
    const ToolResult<QString> resolved = resolve(path);
    if (!resolved.ok())
        return resolved;
    const ToolResult<bool> written = writeResolved(resolved.value(), path, data);
    if (!written.ok())
        return written.error();
    // Gives the resolved absolute path rather than a message for the model.
    return resolved;
}

}  // namespace kiroa
