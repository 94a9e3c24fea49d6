/*
 * Holds the single persona record in memory, backed by persona.json through a StateFile that is
 * read once at construction. setData replaces the record and emits dataChanged only on a real
 * change. The greeting, dream and memory-note operations each copy the record, edit the copy, pass
 * it through setData and then save, so listeners and the file see the same result. promptBlock and
 * pickIdleGreeting read the record to build system-prompt text and to pick greetings that avoid
 * recent repeats.
 */
#include "persona/PersonaStore.h"

#include "support/Clock.h"
#include "support/RandomSource.h"

namespace kiroa {

PersonaStore::PersonaStore(AppPaths paths, const Clock& clock, RandomSource& random,
                           QObject* parent)
    : QObject(parent),
      clock(clock),
      random(random),
      file(paths.inConfigDir(QStringLiteral("persona.json")), clock) {
    // When readRecord gives nothing, the record stays default-constructed.
    if (std::optional<PersonaData> loaded = file.readRecord(decodePersona))
        record = std::move(*loaded);
}

PersonaStore::~PersonaStore() = default;

void PersonaStore::setData(const PersonaData& data) {
    // Every field is compared, so setting equal data emits no signal.
    if (data == record)
        return;
    record = data;
    emit dataChanged();
}

bool PersonaStore::save() {
    // The operations below ignore this result, so after a failed write the in-memory record is
    // newer than the file.
    return file.write(encodePersona(record));
}

std::optional<QString> PersonaStore::promptBlock() const {
    QStringList lines;
    // Empty fields produce no line at all; only the user-name line carries a suffix.
    auto addIfKnown = [&lines](const QString& label, const QString& value,
                               const QString& suffix = {}) {
        if (!value.isEmpty())
            lines.append(label + value + suffix);
    };
    addIfKnown(QStringLiteral("ユーザーの呼び名: "), record.userName,
               QStringLiteral("（会話中はこの名前で呼ぶ）"));
    addIfKnown(QStringLiteral("好きな場所: "), record.favoritePlace);
    addIfKnown(QStringLiteral("興味のある分野: "), record.interests);
    addIfKnown(QStringLiteral("現在のちょっとした悩み: "), record.currentWorry);
    addIfKnown(QStringLiteral("好きな話題: "), record.favoriteTopics);
    addIfKnown(QStringLiteral("会話の傾向: "), record.conversationNote);
    for (const QString& note : record.memoryNotes)
        lines.append(QStringLiteral("覚えていること: ") + note);
    // Only the newest dream appears, since dreamLog is kept newest first.
    if (!record.dreamLog.isEmpty())
        lines.append(QStringLiteral("最近見た夢: ") + record.dreamLog.first().dream);
    if (lines.isEmpty())
        return std::nullopt;
    // For example, with only userName "A" set, the result is "ユーザーについて知っていること:\n・ユーザーの呼び名:
    // A（会話中はこの名前で呼ぶ）".
    return QStringLiteral("ユーザーについて知っていること:\n・") + lines.join(u"\n・");
}

IdleGreeting PersonaStore::pickIdleGreeting() {
    QList<IdleGreeting> candidates;
    for (const IdleGreeting& greeting : idleGreetings()) {
        if (!record.lastGreetingPhrases.contains(greeting.phrase))
            candidates.append(greeting);
    }
    // recordGreeting trims the recent list to maxGreetings, but a loaded file may list more. When
    // every greeting is recent, the whole fixed list is offered again, so candidates is never
    // empty here.
    if (candidates.isEmpty())
        candidates = idleGreetings();
    const IdleGreeting chosen = candidates.at(random.index(int(candidates.size())));
    recordGreeting(chosen.phrase);
    return chosen;
}

void PersonaStore::recordGreeting(const QString& phrase) {
    PersonaData changed = record;
    // The newest phrase goes first, and the resize drops the oldest: with 5 stored, the prepend
    // makes 6 and the resize keeps 5. Duplicates are not removed.
    changed.lastGreetingPhrases.prepend(phrase);
    changed.lastGreetingPhrases.resize(std::min(changed.lastGreetingPhrases.size(), maxGreetings));
    setData(changed);
    save();
}

void PersonaStore::addDream(const QString& text) {
    PersonaData changed = record;
    changed.dreamLog.prepend(DreamEntry{clock.now(), text});
    // The log is trimmed the same way: after 30 entries, each new dream drops the oldest.
    changed.dreamLog.resize(std::min(changed.dreamLog.size(), maxDreams));
    setData(changed);
    save();
}

void PersonaStore::replaceMemoryNotes(const QStringList& notes) {
    PersonaData changed = record;
    changed.memoryNotes.clear();
    for (const QString& note : notes) {
        // Only kept notes count toward the cap, so blank notes use no slot: ["", "a", " ", "b"]
        // keeps ["a","b"].
        if (changed.memoryNotes.size() == maxMemoryNotes)
            break;
        if (!note.trimmed().isEmpty())
            changed.memoryNotes.append(note);
    }
    setData(changed);
    save();
}

const QList<IdleGreeting>& PersonaStore::idleGreetings() {
    static const QList<IdleGreeting> greetings = {
        {QStringLiteral("ねえねえ、元気？なんか手伝えることある？🌸"), QStringLiteral("excited")},
        {QStringLiteral("ちょっと休憩してない？コーヒーでも飲もっ☕"), QStringLiteral("happy")},
        {QStringLiteral("あのさ、さっきからずっとここにいるんだけど……何か困ってること、ない？"),
         QStringLiteral("confused")},
        {QStringLiteral("ぼーっとしてるな〜って思って、声かけちゃった🌸"), QStringLiteral("wink")},
        {QStringLiteral("わたし、ここにいるよ！何かあれば言ってね。"), QStringLiteral("happy")},
        {QStringLiteral("静かだねえ。なんか調べたいこととかある？"), QStringLiteral("neutral")},
        {QStringLiteral("ちょっと気になってたんだけど、最近調子どう？"), QStringLiteral("love")},
        {QStringLiteral("あれ、作業止まってる？詰まってるなら一緒に考えるよ！"),
         QStringLiteral("thinking")},
        {QStringLiteral("なんか話しかけたくなっちゃった……ふふっ。"), QStringLiteral("wink")},
        {QStringLiteral("資料とか作るの手伝おうか？わたし結構得意なんだよね🎀"),
         QStringLiteral("cheer")},
    };
    return greetings;
}

}  // namespace kiroa
