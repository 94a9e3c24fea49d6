#include "app/CharacterMenu.h"

#include "persona/MascotCharacter.h"

#include <QMenu>

namespace kiroa {

void addCharacterMenu(QMenu& menu, const QString& configuredID,
                      const QList<MascotCharacter>& choices,
                      std::function<void(const QString&)> choose) {
    QMenu* characters = menu.addMenu(QStringLiteral("キャラクター"));
    // An unknown id runs as the default character, so that is the one marked.
    const QString running = MascotCharacter::find(configuredID).id;
    for (const MascotCharacter& character : choices) {
        QAction* choice = characters->addAction(character.defaultName, characters,
                                                [choose, id = character.id] { choose(id); });
        choice->setCheckable(true);
        choice->setChecked(character.id == running);
    }
}

}  // namespace kiroa
