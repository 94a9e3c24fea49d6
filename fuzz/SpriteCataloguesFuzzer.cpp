// The sprite bundle's "catalog.json" and "expressions.json" (input: the two files separated by
// "\n====\n").
#include "FuzzInput.h"

#include "persona/MascotCharacter.h"
#include "sprites/ExpressionStore.h"
#include "support/FakeRandom.h"
#include "support/TempHome.h"

using namespace kiroa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [catalogue, expressions] = fuzz::splitInTwo(fuzz::bytesOf(data, size));
    const test::TempHome bundle;
    const MascotCharacter& character = MascotCharacter::defaultCharacter();
    // The catalogue goes into the default character's sprite folder, the expression list into the
    // bundle root.
    bundle.write(character.spriteSubdir + QStringLiteral("/catalog.json"), catalogue);
    bundle.write(QStringLiteral("expressions.json"), expressions);

    test::FakeRandom random;
    const ExpressionStore store(character, bundle.path(), random);
    // Each state the catalogue produced is picked and listed, so every pool is reached whatever
    // the files held.
    for (auto pool = store.pools().cbegin(); pool != store.pools().cend(); ++pool) {
        (void)store.pick(pool.key());
        (void)store.imagesForState(pool.key());
    }
    (void)store.pick(QStringLiteral("no such state"));
    // Every file name the store registered is loaded, though the bundle holds no image files, only
    // the two JSON files.
    for (auto file = store.files().cbegin(); file != store.files().cend(); ++file)
        (void)store.image(file.key());
    return 0;
}
