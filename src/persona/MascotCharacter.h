#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace kiroa {

// One of the built-in mascot characters.
struct MascotCharacter {
    QString id;
    QString defaultName;
    // Relative to the resource bundle's root; holds the character's sprites and "catalog.json".
    QString spriteSubdir;
    QColor accent;
    QColor cheek;
    // Four lines: appearance and role, personality, speech style, examples.
    QString personaBody;

    bool operator==(const MascotCharacter&) const = default;

    static const QList<MascotCharacter>& all();
    static const MascotCharacter& defaultCharacter();
    // The character whose id equals `id` exactly; the default character when none does.
    static const MascotCharacter& find(const QString& id);
};

}  // namespace kiroa
