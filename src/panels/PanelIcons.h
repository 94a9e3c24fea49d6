#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace kiroa {

// The symbols of the history window and the agent panel.
enum class PanelSymbol {
    reload,
    folder,
    trash,
    openSession,
    assistant,
    user,
    document,
    thought,
    tool,
    result,
    warning,
    plan,
    stop,
    arrowUp,
};

// The desktop theme's icon for `symbol` where the theme has one (so the windows look native),
// otherwise the symbol drawn in `colour`.
QIcon panelIcon(PanelSymbol symbol, const QColor& colour);
// For marks whose colour says something: the theme's icon recoloured to `colour`, or the drawn
// symbol; `size` in points at `ratio` device pixels per point.
QPixmap tintedSymbol(PanelSymbol symbol, const QColor& colour, int size, qreal ratio);

}  // namespace kiroa
