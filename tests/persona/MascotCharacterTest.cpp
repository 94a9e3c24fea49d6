/*
 * Checks the fixed table of mascot characters and the helpers built on it: lookup by id, the
 * persona name chosen from an AppConfig, and the identity and speech prompts. It also checks which
 * characters a sprite bundle makes available. The table and lookups are static, so only the last
 * test touches the filesystem. That test uses a TempHome as the bundle root and briefly changes
 * the working folder.
 */
#include "config/AppConfig.h"
#include "persona/MascotCharacter.h"
#include "support/TempHome.h"

#include <QDir>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Pins the table by index, so reordering the entries fails here; entry 0 must also be what
// defaultCharacter() returns.
TEST(MascotCharacter, TableHoldsTheFourCharactersInOrder) {
    const auto& all = MascotCharacter::all();
    ASSERT_EQ(all.size(), 4);
    const QStringList ids = {QStringLiteral("kiro"), QStringLiteral("lily"), QStringLiteral("sora"),
                             QStringLiteral("chloe")};
    const QStringList names = {QStringLiteral("キロア"), QStringLiteral("vev"),
                               QStringLiteral("vu"), QStringLiteral("duv")};
    const QStringList folders = {QStringLiteral("sprites"), QStringLiteral("sprites/lily"),
                                 QStringLiteral("sprites/sora"), QStringLiteral("sprites/chloe")};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].id, ids[i]);
        EXPECT_EQ(all[i].defaultName, names[i]);
        EXPECT_EQ(all[i].spriteSubdir, folders[i]);
        // Each persona body must split on line feeds into exactly four lines; a trailing line feed
        // would add an empty fifth element and fail the size check.
        const QStringList lines = all[i].personaBody.split(u'\n');
        ASSERT_EQ(lines.size(), 4) << i;
        EXPECT_TRUE(lines[0].endsWith(
            QStringLiteral("頼まれれば調べ物や資料作成もこなす有能なアシスタント。")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("一人称は「わたし」。")));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("口調: ")));
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("例: ")));
    }
    // Spot checks of two colors: the stored components must compare equal to these fromRgbF
    // values.
    EXPECT_EQ(all[3].accent, QColor::fromRgbF(0.66, 0.54, 0.95));
    EXPECT_EQ(all[0].cheek, QColor::fromRgbF(1.0, 0.62, 0.74));
    EXPECT_EQ(MascotCharacter::defaultCharacter(), all[0]);
}

// Lookup is exact and case sensitive: "Lily" and the empty id both return the default entry rather
// than failing.
TEST(MascotCharacter, FindMatchesExactlyElseTheDefault) {
    EXPECT_EQ(MascotCharacter::find(QStringLiteral("lily")).id, QStringLiteral("lily"));
    EXPECT_EQ(MascotCharacter::find(QStringLiteral("Lily")).id, QStringLiteral("kiro"));
    EXPECT_EQ(MascotCharacter::find(QString()).id, QStringLiteral("kiro"));
}

TEST(MascotCharacter, PersonaNameIsTheConfiguredOneElseTheCharactersDefault) {
    struct Case {
        QString characterID;
        std::optional<QString> personaName;
        QString expected;
    };
    // The last case shows that an unknown id with no configured name gives the default character's
    // name, the same fallback that find() applies.
    const Case cases[] = {
        {QStringLiteral("kiro"), std::nullopt, QStringLiteral("キロア")},
        {QStringLiteral("lily"), std::nullopt, QStringLiteral("vev")},
        {QStringLiteral("chloe"), QStringLiteral("ミミ"), QStringLiteral("ミミ")},
        {QStringLiteral("Lily"), std::nullopt, QStringLiteral("キロア")},
    };
    for (const Case& c : cases) {
        AppConfig config;
        config.characterID = c.characterID;
        config.personaName = c.personaName;
        EXPECT_EQ(personaNameFor(config), c.expected) << c.characterID.toStdString();
    }
}

TEST(MascotCharacter, IdentityPromptIsTheNameLineThenTheFourBodyLines) {
    const MascotCharacter& kiro = MascotCharacter::defaultCharacter();
    // The identity prompt is one name line followed by the body verbatim, so a four-line body
    // makes five lines in all.
    const QString identity = kiro.identityPrompt(QStringLiteral("キロア"));
    const QStringList lines = identity.split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("あなたは Linux のデスクトップマスコット「キロア」。"));
    EXPECT_EQ(lines.mid(1).join(u'\n'), kiro.personaBody);

    // The speech form adds exactly one line, with no trailing line feed.
    EXPECT_EQ(
        kiro.speechPrompt(QStringLiteral("ミナ")),
        kiro.identityPrompt(QStringLiteral("ミナ")) +
            QStringLiteral("\n出力は自然な日本語の話し言葉のみ。前置き・挨拶・見出しは付けない。"));
}

TEST(MascotCharacter, AvailableListsOnlyCharactersWhoseCatalogIsInstalled) {
    test::TempHome bundle;
    // Collects the ids in the order available() returns them, which follows the table.
    auto ids = [&] {
        QStringList list;
        for (const MascotCharacter& character : MascotCharacter::available(bundle.path()))
            list.append(character.id);
        return list;
    };
    // The default character is offered even when its own sprites are missing.
    EXPECT_EQ(ids(), QStringList{QStringLiteral("kiro")});

    // Only chloe gains a regular catalog.json in its own folder: lily's folder holds a file with
    // another name and sora's catalog.json is a directory, so neither of them is listed.
    bundle.write(QStringLiteral("sprites/catalog.json"), "{}");
    bundle.write(QStringLiteral("sprites/chloe/catalog.json"), "{}");
    bundle.write(QStringLiteral("sprites/lily/expressions.json"), "{}");
    bundle.write(QStringLiteral("sprites/sora/catalog.json/readme"), "not a file");
    EXPECT_EQ(ids(), (QStringList{QStringLiteral("kiro"), QStringLiteral("chloe")}));

    // No bundle found: the working folder is never searched instead.
    const QString previous = QDir::currentPath();
    // The working folder is pointed at a bundle that would qualify chloe, so the result shows an
    // empty bundle path is not resolved against it. The folder is restored right after the call so
    // later tests keep their own working folder.
    QDir::setCurrent(bundle.path());
    const QList<MascotCharacter> withoutBundle = MascotCharacter::available(QString());
    QDir::setCurrent(previous);
    EXPECT_EQ(withoutBundle, QList<MascotCharacter>{MascotCharacter::defaultCharacter()});
}

}  // namespace
}  // namespace kiroa
