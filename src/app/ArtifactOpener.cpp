/*
 * Turns a file path or a notification's data into an open or reveal request on the given
 * FileRevealer; respondToNotification prefers a non-empty path and only falls back to an update
 * address when there is none.
 */
#include "app/ArtifactOpener.h"

#include "agent/ArtifactKind.h"
#include "platform/FileRevealer.h"

#include <QFileInfo>
#include <QUrl>

namespace kiroa {

void openArtifact(const QString& path, FileRevealer& revealer) {
    const QFileInfo file(path);
    if (path.isEmpty() || !file.exists())
        return;
    // Web pages go to open as a file URL built from the absolute path; every other kind is
    // revealed in place by that same absolute path.
    if (artifactKind(path) == ArtifactKind::webPage) {
        revealer.open(QUrl::fromLocalFile(file.absoluteFilePath()));
    } else {
        revealer.reveal(file.absoluteFilePath());
    }
}

void respondToNotification(const QVariantMap& userInfo, FileRevealer& revealer) {
    if (const QString path = userInfo.value(QStringLiteral("path")).toString(); !path.isEmpty()) {
        openArtifact(path, revealer);
        return;
    }
    // The address comes from the update server: only a web page may open from it.
    const QUrl update(userInfo.value(QStringLiteral("update_url")).toString());
    if (update.isValid() && (update.scheme() == u"https" || update.scheme() == u"http"))
        revealer.open(update);
}

}  // namespace kiroa
