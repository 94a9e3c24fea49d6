#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace kiroa::spritegen {

enum class HairStyle {
    Shoulder,  // shoulder-length with soft bangs
    Curls,     // lively curls
    Ponytail,  // high ponytail, swept bangs
    Bob,       // straight bob with a blunt fringe
};

enum class Ornament { SmallRibbon, Flower, Cloud, BigRibbon };

enum class Outfit {
    SailorSkirt,  // blouse with a sailor collar, pleated skirt
    Pinafore,     // dress with a round collar
    Sporty,       // zip jacket and shorts, sneakers
    Blazer,       // dark dress with a white collar and a ribbon tie, tights
};

// Every colour of one character, derived from its accent and cheek colours and a few choices.
struct Palette {
    QColor hair, hairShade, hairLight, hairLine;
    QColor skin, skinShade, skinLine;
    QColor iris, irisDark, irisLight, lash;
    QColor cheek;
    QColor top, topShade;      // blouse or jacket
    QColor cloth, clothShade;  // skirt, dress or shorts
    QColor trim;               // collar
    QColor ribbon;             // bow at the collar and the hair ornament
    QColor legs;               // socks or tights
    QColor shoes;
    QColor mouth;
};

// How one character looks: her colours and signature features.
struct Look {
    QString id;
    Palette palette;
    HairStyle hair;
    Ornament ornament;
    Outfit outfit;
    // How far her upper eyelids rest lowered, 0 (round eyes) to 1 (closed).
    qreal restingLid = 0;
};

// The looks of the built-in characters, their accent and cheek colours taken from the
// character table.
QList<Look> allLooks();

}  // namespace kiroa::spritegen
