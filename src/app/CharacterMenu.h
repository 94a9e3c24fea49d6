#pragma once

#include <QList>
#include <QString>

#include <functional>

class QMenu;

namespace kiroa {

struct MascotCharacter;

// Adds the "キャラクター" submenu to `menu`: one checkable entry per character in `choices`, the
// one this run shows checked. Choosing an entry calls `choose` with its id.
void addCharacterMenu(QMenu& menu, const QString& configuredID,
                      const QList<MascotCharacter>& choices,
                      std::function<void(const QString&)> choose);

}  // namespace kiroa
