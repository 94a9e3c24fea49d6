#pragma once

#include <QString>

namespace kiroa {

// What kind of file a tool made, by its extension in any case: a web page ("html", "htm") opens
// in the browser, an image ("png", "jpg", "jpeg", "gif", "webp", "heic") in a viewer; anything
// else is shown in the file manager when it is announced.
enum class ArtifactKind { webPage, image, other };

ArtifactKind artifactKind(const QString& path);

}  // namespace kiroa
