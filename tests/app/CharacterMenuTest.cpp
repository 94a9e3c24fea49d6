/*
 * Tests addCharacterMenu, which is expected to add a submenu titled "キャラクター" as the menu's first
 * action, with one checkable entry per character in the order of the given list. checkedIDs maps
 * checked entries back to ids by position. The tests check which entry is checked for known,
 * unknown and empty ids, and that triggering an entry passes its id to the callback.
 */
#include "app/CharacterMenu.h"

#include "persona/MascotCharacter.h"

#include <QMenu>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// The ids of the checked entries of the "キャラクター" submenu.
QStringList checkedIDs(QMenu& menu, const QList<MascotCharacter>& choices) {
    QStringList ids;
    QMenu* characters = menu.actions().value(0)->menu();
    // A missing submenu yields a marker id that no expected list contains, so the comparison fails
    // visibly.
    if (!characters)
        return {QStringLiteral("no submenu")};
    const QList<QAction*> entries = characters->actions();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i]->isChecked())
            ids.append(choices.value(i).id);
    }
    return ids;
}

TEST(CharacterMenu, TheRunningCharacterIsCheckedAndTheDefaultOneForAnUnknownID) {
    const QList<MascotCharacter>& choices = MascotCharacter::all();
    ASSERT_GE(choices.size(), 2);
    const QString other = choices[1].id;
    const QString fallback = MascotCharacter::defaultCharacter().id;
    struct Case {
        QString configured;
        QString checked;
    };
    for (const Case& c : {Case{other, other}, Case{fallback, fallback},
                          Case{QStringLiteral("nobody"), fallback}, Case{QString(), fallback}}) {
        SCOPED_TRACE(c.configured.toStdString());
        QMenu menu;
        addCharacterMenu(menu, c.configured, choices, [](const QString&) {});
        EXPECT_EQ(checkedIDs(menu, choices), QStringList{c.checked});
    }
}

TEST(CharacterMenu, AnEntryChoosesItsCharacter) {
    const QList<MascotCharacter>& choices = MascotCharacter::all();
    QStringList chosen;
    QMenu menu;
    addCharacterMenu(menu, choices[0].id, choices,
                     [&chosen](const QString& id) { chosen.append(id); });
    QMenu* characters = menu.actions().value(0)->menu();
    ASSERT_TRUE(characters);
    EXPECT_EQ(characters->title(), QStringLiteral("キャラクター"));
    // Triggering entry 1 must report the id of choices[1], tying entry position to character.
    characters->actions().value(1)->trigger();
    EXPECT_EQ(chosen, QStringList{choices[1].id});
}

}  // namespace
}  // namespace kiroa
