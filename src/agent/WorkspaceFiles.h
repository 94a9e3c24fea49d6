#pragma once

#include <QString>
#include <QStringList>

namespace kiroa {

// The files of a workspace as the agent panel lists them: regular files only (no links, pipes
// or devices), hidden files and everything inside hidden folders skipped, at most `limit`
// entries as paths relative to `folder`, sorted by plain text comparison. A folder that cannot
// be read gives an empty list.
QStringList listWorkspaceFiles(const QString& folder, int limit = 200);

}  // namespace kiroa
