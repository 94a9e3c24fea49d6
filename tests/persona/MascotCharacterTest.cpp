#include "persona/MascotCharacter.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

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
        const QStringList lines = all[i].personaBody.split(u'\n');
        ASSERT_EQ(lines.size(), 4) << i;
        EXPECT_TRUE(lines[0].endsWith(
            QStringLiteral("頼まれれば調べ物や資料作成もこなす有能なアシスタント。")));
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("一人称は「わたし」。")));
        EXPECT_TRUE(lines[2].startsWith(QStringLiteral("口調: ")));
        EXPECT_TRUE(lines[3].startsWith(QStringLiteral("例: ")));
    }
    EXPECT_EQ(all[3].accent, QColor::fromRgbF(0.66, 0.54, 0.95));
    EXPECT_EQ(all[0].cheek, QColor::fromRgbF(1.0, 0.62, 0.74));
    EXPECT_EQ(MascotCharacter::defaultCharacter(), all[0]);
}

TEST(MascotCharacter, FindMatchesExactlyElseTheDefault) {
    EXPECT_EQ(MascotCharacter::find(QStringLiteral("lily")).id, QStringLiteral("lily"));
    EXPECT_EQ(MascotCharacter::find(QStringLiteral("Lily")).id, QStringLiteral("kiro"));
    EXPECT_EQ(MascotCharacter::find(QString()).id, QStringLiteral("kiro"));
}

}  // namespace
}  // namespace kiroa
