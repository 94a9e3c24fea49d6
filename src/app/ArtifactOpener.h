#pragma once

#include <QString>
#include <QVariantMap>

namespace kiroa {

class FileRevealer;

// Opens a file the mascot made: a web page (see artifactKind) in the browser, any other file
// selected in the file manager. A missing file does nothing.
void openArtifact(const QString& path, FileRevealer& revealer);

// The click on one of the application's notifications: a "path" opens that artifact, an
// "update_url" (http or https only) opens in the browser.
void respondToNotification(const QVariantMap& userInfo, FileRevealer& revealer);

}  // namespace kiroa
