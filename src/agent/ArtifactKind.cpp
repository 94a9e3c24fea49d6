/*
 * Sorts a path into web page, image or other by its extension, compared in lower case.
 */
#include "agent/ArtifactKind.h"

#include <QFileInfo>
#include <QStringList>

namespace kiroa {

ArtifactKind artifactKind(const QString& path) {
    // suffix() is the part after the last dot: "a.tar.PNG" gives "png", and a name without a dot
    // gives an empty suffix, which falls to other.
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension == u"html" || extension == u"htm")
        return ArtifactKind::webPage;
    static const QStringList images{QStringLiteral("png"),  QStringLiteral("jpg"),
                                    QStringLiteral("jpeg"), QStringLiteral("gif"),
                                    QStringLiteral("webp"), QStringLiteral("heic")};
    if (images.contains(extension))
        return ArtifactKind::image;
    return ArtifactKind::other;
}

}  // namespace kiroa
