/*
 * Defines the four character looks. Each Choice row gives the hair style, ornament, outfit,
 * resting lid and clothing colours. The hair and cheek colours come from the MascotCharacter with
 * the same id. paletteFor derives the shade, light and line variants from those base colours with
 * the Ink helpers, so one accent colour sets the whole hair palette. Skin and mouth colours are
 * fixed and the same for every look.
 */
#include "Look.h"

#include "Ink.h"
#include "persona/MascotCharacter.h"

namespace kiroa::spritegen {

namespace {

QColor rgb(int r, int g, int b) {
    return QColor(r, g, b);
}

// The brace rows in allLooks fill these fields in declaration order, so reordering the fields
// changes what each row means.
struct Choice {
    const char* id;
    HairStyle hair;
    Ornament ornament;
    Outfit outfit;
    qreal restingLid;
    QColor iris;
    QColor top;
    QColor cloth;
    QColor trim;
    QColor ribbon;
    QColor legs;
    QColor shoes;
};

Palette paletteFor(const Choice& c, const QColor& accent, const QColor& cheek) {
    Palette p;
    p.hair = accent;
    p.hairShade = shadeOf(accent, 0.2);
    p.hairLight = lightOf(accent, 0.5);
    p.hairLine = lineOf(accent);
    p.skin = rgb(255, 236, 224);
    p.skinShade = rgb(250, 208, 194);
    p.skinLine = rgb(196, 128, 112);
    p.iris = c.iris;
    p.irisDark = shadeOf(c.iris, 0.55);
    p.irisLight = lightOf(c.iris, 0.55);
    // The lashes take the hair's line colour, pulled 60% towards a dark plum.
    p.lash = mix(lineOf(accent), rgb(48, 30, 40), 0.6);
    // Cool cheek colours read as bruises on skin; warm them a little towards pink.
    p.cheek = mix(cheek, rgb(255, 140, 165), 0.5);
    p.top = c.top;
    p.topShade = shadeOf(c.top, 0.12);
    p.cloth = c.cloth;
    p.clothShade = shadeOf(c.cloth, 0.18);
    p.trim = c.trim;
    p.ribbon = c.ribbon;
    p.legs = c.legs;
    p.shoes = c.shoes;
    p.mouth = rgb(176, 64, 82);
    return p;
}

}  // namespace

QList<Look> allLooks() {
    // Of the four rows, only "chloe" rests with a partly closed lid (0.32); the others use 0.0.
    const Choice choices[] = {
        {"kiro", HairStyle::Shoulder, Ornament::SmallRibbon, Outfit::SailorSkirt, 0.0,
         rgb(214, 74, 124), rgb(255, 253, 248), rgb(70, 84, 146), rgb(70, 84, 146),
         rgb(232, 72, 104), rgb(255, 255, 255), rgb(138, 80, 62)},
        {"lily", HairStyle::Curls, Ornament::Flower, Outfit::Pinafore, 0.0, rgb(58, 160, 92),
         rgb(255, 249, 232), rgb(104, 180, 120), rgb(255, 253, 246), rgb(255, 204, 64),
         rgb(255, 255, 255), rgb(176, 82, 56)},
        {"sora", HairStyle::Ponytail, Ornament::Cloud, Outfit::Sporty, 0.0, rgb(40, 118, 206),
         rgb(250, 252, 255), rgb(46, 62, 112), rgb(92, 168, 230), rgb(255, 196, 60),
         rgb(255, 255, 255), rgb(92, 168, 230)},
        {"chloe", HairStyle::Bob, Ornament::BigRibbon, Outfit::Blazer, 0.32, rgb(124, 84, 204),
         rgb(255, 255, 255), rgb(80, 70, 122), rgb(255, 255, 255), rgb(132, 70, 214),
         rgb(78, 70, 96), rgb(58, 50, 72)},
    };
    QList<Look> looks;
    for (const Choice& c : choices) {
        // The Choice id selects the character, and the Look then takes the character's own id,
        // accent and cheek.
        const MascotCharacter& character = MascotCharacter::find(QString::fromLatin1(c.id));
        looks.append(Look{character.id, paletteFor(c, character.accent, character.cheek), c.hair,
                          c.ornament, c.outfit, c.restingLid});
    }
    return looks;
}

}  // namespace kiroa::spritegen
