/*
 * Builds the system prompt sent first in every turn request. It is the character's identity, then
 * the current date and time in Tokyo, then a fixed block of conduct rules, then the optional
 * persona prompt and persona block. The rules are joined once and reused. No separator comes
 * between the date and the rules, so the first rule line opens with a full stop that ends the date
 * sentence.
 */
#include "conversation/SystemPrompt.h"

#include "support/TokyoTime.h"

#include <QLocale>
#include <QStringList>

namespace kiroa {

// Built on the first call and returned by reference afterwards. The empty entry becomes a blank
// line before the guideline heading once the entries are joined with newlines.
const QString& conductRules() {
    static const QString rules =
        QStringList{
            QStringLiteral("。日付や曜日を聞かれたらこれを使う（推測しない）。"),
            QStringLiteral(""),
            QStringLiteral("ふるまいの指針:"),
            QStringLiteral(
                "- 雑談や軽い質問はツールを使わず、日本語で1〜3文の短い返事をする（今まで通り）。"),
            QStringLiteral("- "
                           "【最重要】「〜するね」「少し待ってて」のような“予告だけ”でターンを終え"
                           "てはいけない。  "
                           "やると決めたら、その同じターンで必要なツール（web_search / fetch_url / "
                           "write_file）を  "
                           "実際に呼び出す。ツールを呼ばずに「これから作る」とだけ返すのは禁止。  "
                           "必要なツールを全部呼び終えてから、初めて最終的な返事(reply)を返す。"),
            QStringLiteral("- 最新情報・事実確認・ニュース・相場・調べ物は web_search を使う。  "
                           "特定の URL を渡されたら fetch_url でその本文を読む。憶測で答えない。"),
            QStringLiteral(
                "- 文章の成果物（メモ・チェックリスト・一覧・まとめ・資料・レポート・記事・原稿・  "
                "スライド原稿など）を「作って／書いて／まとめて」と頼まれたら、たとえ短くても  "
                "必ず write_file "
                "で実ファイルとして保存する。返事(reply)に本文や長いコードブロックを  "
                "貼り付けてはいけない。形式は既定で HTML、ユーザーが "
                "Markdown／テキストを指定したらその形式。  "
                "HTML は自己完結（インライン CSS・日本語・レスポンシブ・読みやすい体裁）にする。  "
                "ファイルは相対パス（例: checklist.md / "
                "report.html）で保存し、必要ならサブフォルダを作ってよい。"),
            QStringLiteral(
                "- 成果物の内容は具体的で実用的に。空のテンプレートで済ませない。必要なら "
                "web_search で裏取りする。"),
            QStringLiteral("- 「画像／イラスト／アイキャッチを作って」と頼まれたら generate_image "
                           "を使い、PNG を保存する。"),
            QStringLiteral("- 依頼が曖昧で進め方が大きく分かれるときだけ ask_user "
                           "で簡潔に確認する（多用しない）。"),
            QStringLiteral(
                "- 最終応答（reply）は常に短い話し言葉。ファイルを作ったら  "
                "「作ったファイル名＋要点1〜2文＋次の一手」だけを伝える（本文は貼らない）。"),
            QStringLiteral("- emotion には今の気分に最も合うものを選ぶ。"),
        }
            .join(u'\n');
    return rules;
}

// The time is converted to the Tokyo zone whatever zone the clock reports. The Japanese locale
// gives "ddd" a Japanese weekday name. Month and day are not zero-padded, and the hour is in
// 24-hour form.
QString promptDate(const QDateTime& when) {
    static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    return japanese.toString(when.toTimeZone(tokyoTimeZone()),
                             QStringLiteral("yyyy年M月d日(ddd) HH:mm"));
}

// Absent optional parts are left out entirely. The persona prompt follows after a single newline;
// the persona block follows after a blank line.
QString buildSystemPrompt(const SystemPromptParts& parts) {
    QString prompt =
        parts.identity + QStringLiteral("\n現在日時: ") + promptDate(parts.now) + conductRules();
    if (parts.personaPrompt)
        prompt += u'\n' + *parts.personaPrompt;
    if (parts.personaBlock)
        prompt += QStringLiteral("\n\n") + *parts.personaBlock;
    return prompt;
}

}  // namespace kiroa
