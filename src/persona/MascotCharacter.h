#pragma once

#include "support/ResourceBundle.h"

#include <QColor>
#include <QList>
#include <QString>

namespace kiroa {

struct AppConfig;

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

    // "あなたは Linux のデスクトップマスコット「<name>」。", a line feed, then the persona body.
    QString identityPrompt(const QString& name) const;
    // The identity text plus the instruction to answer in plain spoken Japanese only.
    QString speechPrompt(const QString& name) const;

    // The name she goes by under `config`: its persona name, else this character's default name.
    QString personaName(const AppConfig& config) const;

    static const QList<MascotCharacter>& all();
    static const MascotCharacter& defaultCharacter();
    // The character whose id equals `id` exactly; the default character when none does.
    static const MascotCharacter& find(const QString& id);
    // The characters the user may choose, in table order: the default one always, any other
    // only when `bundleRoot` holds its "catalog.json" (its sprites are installed). An empty root
    // (no bundle found) offers the default character alone.
    static QList<MascotCharacter> available(const QString& bundleRoot = resourceBundleRoot());
};

// The name she goes by under `config`: its persona name, else the default name of its character
// (of the default character when the id names none).
QString personaNameFor(const AppConfig& config);

}  // namespace kiroa
