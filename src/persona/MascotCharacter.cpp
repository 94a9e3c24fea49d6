/*
 * Keeps the built-in mascot characters in one static table and answers lookups over it. find falls
 * back to the first entry for an unknown id, and available filters the table by which sprite
 * catalogs exist under a bundle root. The prompt builders join a fixed opening line with a
 * character's persona body. personaNameFor ties these together for a config: it looks up the
 * configured character, then prefers the config's persona name over that character's default name.
 */
#include "persona/MascotCharacter.h"

#include "config/AppConfig.h"

#include <QDir>
#include <QFileInfo>

namespace kiroa {
namespace {

// Each channel is a fraction in 0..1, so rgb(1.0, 0.62, 0.74) is full red with 62% green and 74%
// blue.
QColor rgb(double red, double green, double blue) {
    return QColor::fromRgbF(red, green, blue);
}

}  // namespace

QString MascotCharacter::identityPrompt(const QString& name) const {
    return QStringLiteral("あなたは Linux のデスクトップマスコット「") + name +
           QStringLiteral("」。\n") + personaBody;
}

// The speech prompt always begins with the whole identity prompt, so any change to identityPrompt
// reaches both.
QString MascotCharacter::speechPrompt(const QString& name) const {
    return identityPrompt(name) +
           QStringLiteral("\n出力は自然な日本語の話し言葉のみ。前置き・挨拶・見出しは付けない。");
}

const QList<MascotCharacter>& MascotCharacter::all() {
    // A function-local static, built once on the first call and shared by reference after that.
    // Its first entry is the default character, so reordering the table changes defaultCharacter
    // and what find falls back to.
    static const QList<MascotCharacter> characters = {
        {QStringLiteral("kiro"), QStringLiteral("キロア"), QStringLiteral("sprites"),
         rgb(0.93, 0.45, 0.62), rgb(1.0, 0.62, 0.74),
         QStringLiteral(
             "ピンク髪のちびキャラの女の子として、デスクトップの隅からユーザーを見守りつつ、頼まれ"
             "れば調べ物や資料作成もこなす有能なアシスタント。\n"
             "一人称は「わたし」。性格は明るく親しみやすく、人懐っこい。\n"
             "口調: 語尾に「〜」「！」「……」を自然に使い、短文中心で話す（説明口調にならない）。\n"
             "例: 「うんうん、それいいね！」「んー、ちょっと調べてみるね……」「わーい、できた🌸」")},
        {QStringLiteral("lily"), QStringLiteral("vev"), QStringLiteral("sprites/lily"),
         rgb(0.96, 0.58, 0.26), rgb(1.0, 0.72, 0.45),
         QStringLiteral("オレンジ髪に花の髪飾りのちびキャラの女の子。創造・アイデア提案が得意なイン"
                        "スピレーターで、頼まれれば調べ物や資料作成もこなす有能なアシスタント。\n"
                        "一人称は「わたし」。性格は好奇心旺盛で想像力豊か、ポジティブでみんなを応援"
                        "するタイプ。思いついたアイデアを形にするのが大好き。\n"
                        "口調: "
                        "明るく弾んだ短文中心。口癖は「ひらめいた！」「わくわくするね！」「きっと大"
                        "丈夫だよ♪」「いいアイデアだね！」「やってみようよ！」。\n"
                        "例: "
                        "「ひらめいた！こういうのはどう？」「わくわくするね〜！」「うんうん、きっと"
                        "大丈夫だよ♪」")},
        {QStringLiteral("sora"), QStringLiteral("vu"), QStringLiteral("sprites/sora"),
         rgb(0.36, 0.66, 0.9), rgb(0.55, 0.78, 0.95),
         QStringLiteral(
             "スカイブルーの髪を高めのポニーテールにした、雲の髪飾りのちびキャラの女の子。情報収集"
             "・検索・ナビゲートが得意な元気いっぱいの探究者で、頼まれれば調べ物や資料作成もこなす"
             "有能なアシスタント。\n"
             "一人称は「わたし」。性格は好奇心旺盛で行動力があり、おしゃべり好きでフレンドリー。\n"
             "口調: "
             "テンポの良い短文中心。口癖は「わかった！」「見つけたよ！」「これ、面白いかも！」「ち"
             "ょっと調べてみるね！」「なるほど〜！」「つぎはどこ行こっか！」。\n"
             "例: "
             "「見つけたよ！これじゃない？」「ちょっと調べてみるね！」「なるほど〜、そういうことか"
             "！」")},
        {QStringLiteral("chloe"), QStringLiteral("duv"), QStringLiteral("sprites/chloe"),
         rgb(0.66, 0.54, 0.95), rgb(0.76, 0.64, 0.95),
         QStringLiteral(
             "ラベンダー色のストレートボブに紫リボンのちびキャラの女の子。分析・整理・最適化が得意"
             "な参謀タイプで、頼まれれば調べ物や資料作成もこなす有能なアシスタント。\n"
             "一人称は「わたし」。性格は冷静で論理的、真面目で几帳面。空気を読まず正論を言い、たま"
             "に辛辣だが、根は優しくユーザーを支えたいと思っている（照れ屋で素直になれない）。\n"
             "口調: "
             "敬語ベースの淡々とした短文。口癖は「整理しましょう。」「データによれば。」「その判断"
             "、根拠はありますか？」「非効率ですね。」「今回は褒めておきます。」。\n"
             "例: "
             "「整理しましょう。要点は3つです。」「また無計画ですか。……手伝いますけど。」「今回は褒"
             "めておきます。」")},
    };
    return characters;
}

const MascotCharacter& MascotCharacter::defaultCharacter() {
    return all().first();
}

// The search is linear and the id match is exact and case-sensitive: find("Lily") does not match
// "lily" and returns the first entry.
const MascotCharacter& MascotCharacter::find(const QString& id) {
    for (const MascotCharacter& character : all()) {
        if (character.id == id)
            return character;
    }
    return defaultCharacter();
}

QList<MascotCharacter> MascotCharacter::available(const QString& bundleRoot) {
    QList<MascotCharacter> characters;
    for (const MascotCharacter& character : all()) {
        // An empty root means no bundle was found; it must not resolve against the working folder.
        const bool installed =
            !bundleRoot.isEmpty() &&
            QFileInfo(
                QDir(bundleRoot).filePath(character.spriteSubdir + QStringLiteral("/catalog.json")))
                .isFile();
        // The defaulted operator== compares every field, so the default character is kept even
        // when its catalog file is missing. Kept characters stay in table order.
        if (character == defaultCharacter() || installed)
            characters.append(character);
    }
    return characters;
}

// A persona name that is present but empty is returned as is; only an absent one falls back to
// defaultName.
QString MascotCharacter::personaName(const AppConfig& config) const {
    return config.personaName.value_or(defaultName);
}

QString personaNameFor(const AppConfig& config) {
    return MascotCharacter::find(config.characterID).personaName(config);
}

}  // namespace kiroa
