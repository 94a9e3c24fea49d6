/*
 * Checks the bundle the build generates under resourceBundleRoot() against the expression stores.
 * Every character must be offered from that root. For each character, each state in
 * test::requiredStates() needs a non-empty pool whose sprites all decode, and every talk, motion
 * and blink frame of every variant must load.
 */
#include "persona/MascotCharacter.h"
#include "spritegen/RequiredStates.h"
#include "sprites/ExpressionStore.h"
#include "support/ResourceBundle.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(StoreOnGeneratedBundle, AllFourCharactersAreOffered) {
    const QString root = resourceBundleRoot();
    // An empty root means no bundle was found, so the remaining checks would only report missing
    // files.
    ASSERT_FALSE(root.isEmpty()) << "the build should have generated share/kiroa";
    EXPECT_EQ(MascotCharacter::available(root), MascotCharacter::all());
}

TEST(StoreOnGeneratedBundle, EveryAskedStateHasItsOwnPoolAndEveryFrameLoads) {
    for (const MascotCharacter& character : MascotCharacter::all()) {
        const ExpressionStore store(character);
        for (const QString& state : test::requiredStates()) {
            ASSERT_TRUE(store.pools().contains(state))
                << character.id.toStdString() << " " << state.toStdString();
            // imagesForState skips sprites that fail to load, so matching the pool's size means no
            // sprite in that pool failed.
            EXPECT_EQ(store.imagesForState(state).size(), store.pools().value(state).size())
                << character.id.toStdString() << " " << state.toStdString();
            EXPECT_FALSE(store.pools().value(state).isEmpty());
        }
        for (auto it = store.variants().cbegin(); it != store.variants().cend(); ++it) {
            QList<qint64> frames = it.value().talk + it.value().motion;
            if (it.value().blink)
                frames.append(*it.value().blink);
            for (const qint64 frame : frames) {
                EXPECT_TRUE(store.image(frame))
                    << character.id.toStdString() << " sprite " << frame;
            }
        }
    }
}

}  // namespace
}  // namespace kiroa
