/*
 * Checks how `MascotCore` wires its parts for the default character and for "lily". Sprites must
 * come from the character's own folder, and the animator must share the core's sprite store. The
 * conversation must get the given config, and the log store must live under the home's chatlogs.
 * One bundle holds both the default sprites (blue 100) and lily's folder with sprite 1 only (blue
 * 200), so the blue channel shows which folder was read.
 */
#include "conversation/EngineFixture.h"
#include "conversation/MascotCore.h"

#include <QDir>

namespace kiroa::test {
namespace {

// A bundle holding the default character's numbered sprites and another character's folder
// holding only sprite 1, drawn in blue.
void writeTwoCharacterBundle(const QString& root, const MascotCharacter& other) {
    writeSpriteBundle(root);
    // The other character's folder sits under the root, named by its `spriteSubdir`, next to the
    // default sprites.
    const QString folder = root + u'/' + other.spriteSubdir;
    QDir().mkpath(folder);
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(QColor(0, 0, 200));
    image.save(folder + QStringLiteral("/one.png"), "PNG");
    QFile catalog(folder + QStringLiteral("/catalog.json"));
    ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
    catalog.write(R"([{"id": 1, "file": "one.png"}])");
}

TEST(MascotCore, BuildsTheEngineOnTheGivenCharactersSpritesAndTheStoresInTheHome) {
    const MascotCharacter& lily = MascotCharacter::find(QStringLiteral("lily"));
    struct Case {
        const MascotCharacter& character;
        int blueOfSprite1;
    };
    // The expected blue values come from the two fills: 100 from `writeSpriteBundle` and 200 from
    // lily's folder.
    for (const Case& c : {Case{MascotCharacter::defaultCharacter(), 100}, Case{lily, 200}}) {
        SCOPED_TRACE(c.character.id.toStdString());
        TempHome home;
        QTemporaryDir bundle;
        writeTwoCharacterBundle(bundle.path(), lily);
        FakeClock clock;
        FakeRandom random;
        FakeScheduler scheduler{clock};
        AppConfig config;
        config.personaPrompt = QStringLiteral("ていねいに話す");

        // One `FakeRandom` serves all three random options, and no pointer source is passed,
        // unlike in the engine fixture.
        const MascotCore core(c.character, config, home.paths(),
                              MascotCoreOptions{.bundleRoot = bundle.path(),
                                                .clock = &clock,
                                                .random = &random,
                                                .spriteRandom = &random,
                                                .personaRandom = &random,
                                                .scheduler = &scheduler});

        EXPECT_EQ(core.character(), c.character);
        const std::optional<QImage> sprite = core.sprites().image(1);
        ASSERT_TRUE(sprite);
        EXPECT_EQ(sprite->pixelColor(0, 0).blue(), c.blueOfSprite1);
        EXPECT_EQ(&core.animator().store(), &core.sprites());
        EXPECT_EQ(core.conversation().config().personaPrompt, config.personaPrompt);
        EXPECT_EQ(core.logStore().dir(), home.path(QStringLiteral(".config/kiroa/chatlogs")));
    }
}

}  // namespace
}  // namespace kiroa::test
