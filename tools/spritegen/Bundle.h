#pragma once

#include <QString>
#include <QStringList>

namespace kiroa::spritegen {

// Renders every sprite of every character into the bundle under `root` ("sprites" for the
// default character, "sprites/<id>" for the others) with their catalogues, and, when
// `sheetsFolder` is not empty, one contact sheet per character there. Returns the problems met
// (empty on success).
QStringList writeBundle(const QString& root, const QString& sheetsFolder);

}  // namespace kiroa::spritegen
