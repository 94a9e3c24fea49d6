/*
 * Builds the message arrays for background model requests (a summary of older turns, the long-term
 * memory notes and a user analysis) from plain-text transcripts, and parses the memory reply back
 * into notes. Each request is a system message followed by one user message that carries the
 * instructions and the transcript. appendTranscript lets a caller extend an existing transcript
 * instead of rebuilding it.
 */
#include "conversation/BackgroundPrompts.h"

#include "agent/AgentMessages.h"

#include <QJsonObject>

namespace kiroa {
namespace {

QJsonArray systemAndUser(const QString& system, const QString& user) {
    return QJsonArray{
        textMessage(QStringLiteral("system"), system),
        textMessage(QStringLiteral("user"), user),
    };
}

}  // namespace

void appendTranscript(QString& transcript, QList<ChatMessage>::const_iterator begin,
                      QList<ChatMessage>::const_iterator end) {
    for (auto it = begin; it != end; ++it) {
        // The line feed goes only between lines, so appending to a non-empty transcript first
        // separates it from what is there. A user "やあ" then a reply "こんにちは" give "ユーザー: やあ\nキロア:
        // こんにちは".
        if (!transcript.isEmpty())
            transcript += u'\n';
        // Any role other than user is labelled as the mascot.
        transcript += it->role == ChatMessage::Role::user ? QStringView(u"ユーザー: ")
                                                          : QStringView(u"キロア: ");
        transcript += it->text;
    }
}

QString transcriptOf(QList<ChatMessage>::const_iterator begin,
                     QList<ChatMessage>::const_iterator end) {
    QString transcript;
    appendTranscript(transcript, begin, end);
    return transcript;
}

QString transcriptOfLast(const QList<ChatMessage>& messages, qsizetype count) {
    // Clamps the count: with five messages, a count of 3 gives the last three and a count of 10
    // gives all five.
    return transcriptOf(messages.cend() - std::min(count, messages.size()), messages.cend());
}

QJsonArray summaryRequest(const QString& transcript) {
    return systemAndUser(
        QStringLiteral("あなたは会話履歴の要約アシスタントです。"),
        QStringLiteral(
            "以下は会話の冒頭部分です。後続のやり取りで参照できるよう、要点を3〜5行で要約"
            "してください。\n固有名詞・決定事項・進行中のタスクは残す。JSONやコードブ"
            "ロック不要。\n\n---\n") +
            transcript);
}

QJsonArray memoryRequest(const QStringList& existingNotes, const QString& transcript) {
    static const QString rules = QStringLiteral(
        "あなたはユーザーについての長期記憶メモを管理しています。\n"
        "既存メモと直近の会話を読み、更新後の「メモ一覧」を作ってください。\n"
        "\n"
        "ルール:\n"
        "・重要なトピック（好み・悩み・状況・約束など）ごとに1行、最大8行。\n"
        "・既存メモで今も有効なものは残し、古くなった/矛盾するものは書き換える。\n"
        "・新しく分かった重要な情報があれば追加する（些末な内容は追加しない）。\n"
        "・出力は1行1メモの箇条書きのみ（先頭の記号や番号は付けない）。前置き不要。\n"
        "\n"
        "既存メモ:\n");
    QStringList noteLines;
    for (const QString& note : existingNotes)
        noteLines.append(QStringLiteral("- ") + note);
    // Notes go in as "- " lines; with none, a fixed placeholder tells the model there are no notes
    // yet.
    const QString notes =
        noteLines.isEmpty() ? QStringLiteral("（まだなし）") : noteLines.join(u'\n');
    return systemAndUser(QStringLiteral("あなたはユーザー情報を整理する記憶管理アシスタントです。"),
                         rules + notes + QStringLiteral("\n\n直近の会話:\n") + transcript);
}

QJsonArray analysisRequest(const QString& transcript) {
    return systemAndUser(
        QStringLiteral("あなたは会話分析アシスタントです。"),
        QStringLiteral(
            "以下の会話履歴を読んで、ユーザーの特徴・興味・話し方の傾向を2〜3行で要約して"
            "ください。\nJSONやコードブロック不要。自然な日本語で。\n\n---\n") +
            transcript);
}

QStringList parseMemoryNotes(const QString& content) {
    QStringList notes;
    // Spaces and tabs at either end go; any other blank, a full-width space too, stays.
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // SkipEmptyParts drops empty lines; lines of only spaces and tabs become empty after trimming
    // and are dropped below. For "  猫が好き\t\n\n- 約束\n" the result is "猫が好き" and "- 約束".
    for (QStringView note : QStringView(content).split(u'\n', Qt::SkipEmptyParts)) {
        while (!note.isEmpty() && blank(note.front()))
            note = note.sliced(1);
        while (!note.isEmpty() && blank(note.back()))
            note.chop(1);
        if (!note.isEmpty())
            notes.append(note.toString());
    }
    return notes;
}

}  // namespace kiroa
