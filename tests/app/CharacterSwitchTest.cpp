/*
 * Tests writeCharacterChoice against a config file in a TempHome. Choosing the character already
 * configured returns false and leaves the file byte for byte unchanged. Choosing another returns
 * true and rewrites the file so that, after a reload, the character id and persona name have
 * changed and the other settings are kept.
 */
#include "app/CharacterSwitch.h"
#include "config/AppConfig.h"
#include "persona/MascotCharacter.h"
#include "support/TempHome.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(CharacterSwitch, ChoosingTheConfiguredCharacterWritesNothing) {
    test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/config.json"),
               R"({"character": "lily", "persona_name": "リリ"})");
    const AppConfig config = AppConfig::load(home.paths());
    const QByteArray before = home.read(QStringLiteral(".config/kiroa/config.json"));

    // false means nothing was written, which the byte comparison below confirms.
    EXPECT_FALSE(writeCharacterChoice(QStringLiteral("lily"), config, home.paths()));
    EXPECT_EQ(home.read(QStringLiteral(".config/kiroa/config.json")), before);
}

TEST(CharacterSwitch, SwitchReplacesTheCustomNameAndKeepsOtherSettings) {
    test::TempHome home;
    home.write(QStringLiteral(".config/kiroa/config.json"),
               R"({"gateway_token": "t", "persona_name": "ミナ", "mascot_height": 260})");
    const AppConfig config = AppConfig::load(home.paths());

    EXPECT_TRUE(writeCharacterChoice(QStringLiteral("chloe"), config, home.paths()));

    const AppConfig next = AppConfig::load(home.paths());
    EXPECT_EQ(next.characterID, QStringLiteral("chloe"));
    // The custom persona name is expected to be replaced by the chosen character's name, not kept.
    EXPECT_EQ(next.personaName, QStringLiteral("duv"));
    EXPECT_EQ(next.gatewayToken, QStringLiteral("t"));
    EXPECT_EQ(next.mascotHeight, 260.0);
    // Looking up the stored id and comparing its accent confirms that the id resolves to a known
    // character.
    EXPECT_EQ(MascotCharacter::find(next.characterID).accent, QColor::fromRgbF(0.66, 0.54, 0.95));
}

}  // namespace
}  // namespace kiroa
