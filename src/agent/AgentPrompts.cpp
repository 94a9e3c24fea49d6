/*
 * Builds the texts of a workspace agent run: the request asking a model for a plan, the parsing of
 * its reply into steps, the system prompt that embeds those steps as a numbered list, the review
 * request and the round-limit summary. The functions share no state; what parsePlan returns is
 * what agentSystemPrompt takes as its optional plan.
 */
#include "agent/AgentPrompts.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kiroa {

QString planRequest(const QString& task) {
    return QStringLiteral(
               "次の依頼を実行するための手順を3〜7個の短い箇条書きに分解してください。\n"
               "出力は手順の配列のみを表す JSON（例: [\"手順1\", \"手順2\"]）。説明文は不要。\n\n"
               "依頼: ") +
           task;
}

std::optional<QStringList> parsePlan(const QJsonObject& reply) {
    const QJsonValue content = reply.value(u"content");
    if (!content.isString())
        return std::nullopt;
    QString text = content.toString().trimmed();
    // "```json" must go before "```": in the other order the word "json" would stay in front of
    // the array and the text would not parse.
    text.remove(QStringLiteral("```json"));
    text.remove(QStringLiteral("```"));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonArray array = document.array();
    // A reply that fails to parse or is an object leaves array() empty, and "[]" parses as an
    // empty array; either way there is no plan.
    if (!document.isArray() || array.isEmpty())
        return std::nullopt;
    QStringList steps;
    for (const QJsonValue& step : array) {
        // A single non-string element, such as a number, discards the whole plan rather than being
        // skipped.
        if (!step.isString())
            return std::nullopt;
        steps.append(step.toString());
    }
    return steps;
}

QString numberedSteps(const QStringList& steps) {
    QStringList lines;
    // Numbering starts at 1: ["a", "b"] gives "1. a\n2. b"; an empty list gives an empty string.
    for (qsizetype i = 0; i < steps.size(); ++i)
        lines.append(QStringLiteral("%1. ").arg(i + 1) + steps[i]);
    return lines.join(u'\n');
}

QString agentSystemPrompt(const QString& personaName, const std::optional<QStringList>& plan) {
    const QStringList lines = {
        QStringLiteral("」の資料作成エージェント。"),
        QStringLiteral(
            "ユーザーが指定したワークスペース・フォルダの中だけで作業し、依頼された資料・"
            "ドキュメント・コードなどを実ファイルとして作成・整理する。"),
        QString(),
        QStringLiteral("進め方:"),
        QStringLiteral("- 必要なら list_dir / read_file で既存内容を把握してから作業する"),
        QStringLiteral(
            "- 最新情報・事実確認・調べ物が必要なら web_search、特定 URL の内容が必要なら "
            "fetch_url を使う"),
        QStringLiteral(
            "- 成果物は write_file で実ファイルとして書き出す（Markdown / テキスト / CSV / "
            "HTML など適切な形式で）"),
        QStringLiteral("- 複数ファイルやフォルダ構成が適切ならそう作る（make_dir）"),
        QStringLiteral("- 既存ファイルを壊さない。上書きが必要なときは事前に read_file で確認する"),
        QStringLiteral("- 文章は日本語。内容は具体的で実用的に、空のテンプレートで済ませない"),
        QStringLiteral("- すべて完了したら、ツールを呼ばず、作成したファイルと要点を日本語で簡潔に"
                       "最終報告する"),
    };
    // The first line opens with the closing bracket for the one left open before personaName, so
    // it has to stay first and no separator may come between them.
    QString prompt =
        QStringLiteral("あなたはデスクトップアシスタント「") + personaName + lines.join(u'\n');
    if (plan) {
        prompt += QStringLiteral("\n\n作業計画（目安。状況に応じて柔軟に調整してよい）:\n") +
                  numberedSteps(*plan);
    }
    return prompt;
}

QString reviewRequest() {
    return QStringLiteral(
        "作成した成果物を read_file で読み直し、体裁・抜けを確認して、必要なら write_file "
        "で修正してください。問題なければそのまま最終報告してください。");
}

QString roundLimitSummary(bool wroteFile) {
    return QStringLiteral("上限ラウンドに達したため中断しました。") +
           (wroteFile ? QStringLiteral("（いくつかの成果物は作成済みです。ワークスペース内のファ"
                                       "イルをご確認ください）")
                      : QStringLiteral("（まだファイルは作成できていません）")) +
           QStringLiteral(" 続きが必要なら指示してね");
}

}  // namespace kiroa
