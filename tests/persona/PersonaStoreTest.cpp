/*
 * Exercises PersonaStore, which keeps the user's PersonaData in persona.json under a temporary
 * home. The store renders that data as a prompt block, picks idle greetings and applies capped
 * mutations. Every test builds stores through open(), sharing one FakeClock and FakeRandom so
 * timestamps and greeting picks are deterministic. Reopening a store is how the tests check what
 * reached disk. Loading tolerates bad values field by field. A file that could not be read whole
 * is kept aside under an .unreadable name stamped with the clock time when the store first saves.
 */
#include "persona/PersonaStore.h"
#include "support/FakeClock.h"
#include "support/FakeRandom.h"
#include "support/FileChecks.h"
#include "support/HostileFiles.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// Relative to the temporary home; tests read and write it through home to inspect the raw bytes.
const QString personaFile = QStringLiteral(".config/kiroa/persona.json");

// Builds UTC instants so dream dates compare equal whatever the machine's local zone is.
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

class PersonaStoreTest : public ::testing::Test {
protected:
    // Creates the folder that persona.json lives in before each test.
    void SetUp() override { QDir().mkpath(home.path(QStringLiteral(".config/kiroa"))); }

    // Each call builds a new store that loads from disk, so a second open() sees only what an
    // earlier store saved.
    std::unique_ptr<PersonaStore> open() {
        return std::make_unique<PersonaStore>(home.paths(), clock, random);
    }

    test::TempHome home;
    test::FakeClock clock;
    test::FakeRandom random;
};

TEST_F(PersonaStoreTest, PromptBlockIsAbsentWhenNothingIsKnown) {
    auto store = open();
    EXPECT_EQ(store->promptBlock(), std::nullopt);

    // A field counts as known when it has any character, even only a space.
    PersonaData data;
    data.favoritePlace = QStringLiteral(" ");
    store->setData(data);
    // The header line plus one bullet; the value follows the label and its space verbatim, which
    // is why two spaces end the string.
    EXPECT_EQ(store->promptBlock(),
              QStringLiteral("ユーザーについて知っていること:\n・好きな場所:  "));
}

TEST_F(PersonaStoreTest, PromptBlockWithOnlyTheNameIsTwoLines) {
    auto store = open();
    PersonaData data;
    data.userName = QStringLiteral("ゆい");
    store->setData(data);
    // The name bullet carries an extra instruction after the name, unlike the other fields.
    EXPECT_EQ(store->promptBlock(),
              QStringLiteral("ユーザーについて知っていること:\n"
                             "・ユーザーの呼び名: ゆい（会話中はこの名前で呼ぶ）"));
}

TEST_F(PersonaStoreTest, PromptBlockOrdersFieldsNotesThenOnlyTheNewestDream) {
    auto store = open();
    // Dreams are listed newest first, so dreamLog.first() is the newer one.
    const PersonaData data{
        .userName = QStringLiteral("ゆい"),
        .favoritePlace = QStringLiteral("海"),
        .interests = QStringLiteral("写真"),
        .currentWorry = QStringLiteral("寝不足"),
        .favoriteTopics = QStringLiteral("猫"),
        .conversationNote = QStringLiteral("夜に話す"),
        .lastGreetingPhrases = {},
        .dreamLog = {{utc(2026, 1, 2), QStringLiteral("新しい夢")},
                     {utc(2026, 1, 1), QStringLiteral("古い夢")}},
        .memoryNotes = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
    };
    store->setData(data);
    // Fields come in a fixed order, then every memory note, then only the first dream entry; the
    // older dream is left out.
    EXPECT_EQ(store->promptBlock(),
              QStringLiteral("ユーザーについて知っていること:\n"
                             "・ユーザーの呼び名: ゆい（会話中はこの名前で呼ぶ）\n"
                             "・好きな場所: 海\n"
                             "・興味のある分野: 写真\n"
                             "・現在のちょっとした悩み: 寝不足\n"
                             "・好きな話題: 猫\n"
                             "・会話の傾向: 夜に話す\n"
                             "・覚えていること: a\n"
                             "・覚えていること: b\n"
                             "・覚えていること: c\n"
                             "・最近見た夢: 新しい夢"));
}

TEST_F(PersonaStoreTest, SavedRecordLoadsBackEqualFromAnOwnerOnlyFile) {
    // The values include a slash, quotes, a backslash, a line feed and surrounding spaces, so any
    // escaping or trimming on the round trip breaks equality.
    const PersonaData data{
        .userName = QStringLiteral("ゆい"),
        .favoritePlace = QStringLiteral("図書館/カフェ"),
        .interests = QStringLiteral("\"引用\"と\\記号"),
        .currentWorry = {},
        .favoriteTopics = QStringLiteral("猫\n犬"),
        .conversationNote = {},
        .lastGreetingPhrases = {QStringLiteral("x")},
        .dreamLog = {{utc(2026, 1, 2, 3, 4, 5), QStringLiteral("夢")}},
        .memoryNotes = {QStringLiteral(" 余白つき ")},
    };
    {
        // The store lives in its own scope and is gone before reopening, so the check reads only
        // what save() wrote.
        auto store = open();
        store->setData(data);
        store->save();
    }
    EXPECT_EQ(open()->data(), data);

    const QByteArray bytes = home.read(personaFile);
    // The file is indented JSON with " : " separators, and dates are written in UTC with a Z
    // suffix and whole seconds.
    EXPECT_TRUE(bytes.contains("\"date\" : \"2026-01-02T03:04:05Z\"")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\n  \"userName\" : \"ゆい\""));
    // Owner read and write only.
    EXPECT_EQ(test::fileMode(home.path(personaFile)), 0600u);
}

TEST_F(PersonaStoreTest, LoadingReadsFieldByFieldSoOneBadValueLosesOnlyItself) {
    struct Case {
        const char* name;
        QByteArray file;
        PersonaData expected;
        // Something in the file had to be left out, so it is kept before the first save.
        bool kept;
    };
    const PersonaData defaults;
    PersonaData onlyName;
    onlyName.userName = QStringLiteral("ゆい");
    PersonaData nameAndNote = onlyName;
    nameAndNote.memoryNotes = {QStringLiteral("猫が好き")};
    PersonaData offsetDream;
    // An offset date loads as the same instant in UTC: midnight at +09:00 becomes 15:00 UTC on the
    // previous day.
    offsetDream.dreamLog = {{utc(2026, 1, 1, 15), QStringLiteral("夢")}};
    PersonaData interests;
    interests.interests = QStringLiteral("写真");
    interests.memoryNotes = {QStringLiteral("猫が好き")};
    // A wrong type drops just that field or array element. A null or an unknown key is ignored and
    // does not count as lost. A dream entry lacking a date, a text or a whole-second timestamp is
    // dropped. A document that is not an object or does not parse gives defaults.
    const Case cases[] = {
        {"only userName", R"({"userName": "ゆい"})", onlyName, false},
        {"null keeps the default", R"({"userName": "ゆい", "interests": null})", onlyName, false},
        {"unknown keys are ignored", R"({"userName": "ゆい", "age": 3})", onlyName, false},
        {"dream date with an offset",
         R"({"dreamLog": [{"date": "2026-01-02T00:00:00+09:00", "dream": "夢"}]})", offsetDream,
         false},
        {"memoryNotes as a string", R"({"userName": "ゆい", "memoryNotes": "メモ"})", onlyName,
         true},
        {"a number among the notes", R"({"userName": "ゆい", "memoryNotes": [1, "猫が好き"]})",
         nameAndNote, true},
        {"userName as a number",
         R"({"userName": 7, "interests": "写真", "memoryNotes": ["猫が好き"]})", interests, true},
        {"dream without date",
         R"({"userName": "ゆい", "dreamLog": [{"dream": "夢"},
            {"date": "2026-01-02T00:00:00+09:00", "dream": "夢"}]})",
         [&] {
             PersonaData both = offsetDream;
             both.userName = QStringLiteral("ゆい");
             return both;
         }(),
         true},
        {"dream without text",
         R"({"userName": "ゆい", "dreamLog": [{"date": "2026-01-02T00:00:00Z"}]})", onlyName, true},
        {"fractional seconds",
         R"({"userName": "ゆい", "dreamLog": [{"date": "2026-01-02T00:00:00.5Z", "dream": "x"}]})",
         onlyName, true},
        {"dreamLog as an object", R"({"userName": "ゆい", "dreamLog": {}})", onlyName, true},
        {"not an object", R"(["ゆい"])", defaults, true},
        {"cut off", R"({"userName": "ゆ)", defaults, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole folder clears both the file and any .unreadable copy left by the
        // previous case.
        QDir(home.path(QStringLiteral(".config/kiroa"))).removeRecursively();
        home.write(personaFile, c.file);
        auto store = open();
        EXPECT_EQ(store->data(), c.expected);
        // Loading alone never rewrites the file.
        EXPECT_EQ(home.read(personaFile), c.file);

        // The first save rewrites the file; when the load had to drop something, the original
        // bytes are kept first under a name stamped with the fake clock's time, otherwise no copy
        // appears.
        store->save();
        EXPECT_EQ(open()->data(), c.expected);
        const QString kept = personaFile + QStringLiteral(".unreadable-20260115-120000");
        EXPECT_EQ(home.read(kept), c.kept ? c.file : QByteArray());
    }
}

TEST_F(PersonaStoreTest, ANonRegularPersonaFileIsSkippedWithoutHangingAndMovedAsideOnSave) {
    const QString path = home.path(personaFile);
    // A FIFO would block a plain open and /dev/zero never ends, so the load must avoid reading
    // either; finishesWithin fails the test if the body does not finish in time.
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a link to /dev/zero");
        QFile::remove(path);
        if (fifo)
            test::makeFifo(path);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));

        std::optional<PersonaData> loaded;
        ASSERT_TRUE(test::finishesWithin(
            [&] {
                PersonaStore store(home.paths(), clock, random);
                loaded = store.data();
                // This mutation saves, which moves the special file aside under the .unreadable
                // name and writes a regular file in its place.
                store.replaceMemoryNotes({QStringLiteral("新しいメモ")});
            },
            path));
        EXPECT_EQ(loaded, PersonaData());
        EXPECT_EQ(open()->data().memoryNotes, QStringList{QStringLiteral("新しいメモ")});
        // The link itself was replaced rather than written through.
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        const QFileInfo kept(path + QStringLiteral(".unreadable-20260115-120000"));
        // The kept entry may be the moved link or FIFO itself rather than a copy, so a symlink
        // also counts.
        EXPECT_TRUE(kept.exists() || kept.isSymLink());
        // Removed so the next iteration starts without a kept entry.
        QFile::remove(kept.filePath());
    }
}

TEST_F(PersonaStoreTest, IdleGreetingsAvoidTheLastFiveUntilAllTenWereUsed) {
    const QList<IdleGreeting>& table = PersonaStore::idleGreetings();
    ASSERT_EQ(table.size(), 10);
    EXPECT_EQ(
        table[2],
        (IdleGreeting{
            QStringLiteral("あのさ、さっきからずっとここにいるんだけど……何か困ってること、ない？"),
            QStringLiteral("confused")}));
    EXPECT_EQ(table[9].expression, QStringLiteral("cheer"));

    auto store = open();
    PersonaData data;
    // The recent list is newest first: indices 4 down to 0, which leaves indices 5 to 9 as
    // candidates.
    for (int i = 4; i >= 0; --i)
        data.lastGreetingPhrases.append(table[i].phrase);
    store->setData(data);

    // Candidates are rows 6-10; the random index picks among them in table order.
    random.queueIndices({0, 4});
    // Index 0 takes the first candidate; the pick goes to the front of the recent list and the
    // oldest entry falls off to keep five.
    EXPECT_EQ(store->pickIdleGreeting(), table[5]);
    EXPECT_EQ(store->data().lastGreetingPhrases,
              (QStringList{table[5].phrase, table[4].phrase, table[3].phrase, table[2].phrase,
                           table[1].phrase}));
    // Row 1 dropped out of the recent five and is a candidate again: rows 1, 7, 8, 9, 10.
    EXPECT_EQ(store->pickIdleGreeting(), table[9]);
    // Each pick saves, so a reopened store sees five phrases.
    EXPECT_EQ(open()->data().lastGreetingPhrases.size(), 5);

    // A hand-edited file may list all ten: then every row is a candidate.
    data.lastGreetingPhrases.clear();
    for (const IdleGreeting& greeting : table)
        data.lastGreetingPhrases.append(greeting.phrase);
    store->setData(data);
    random.queueIndices({3});
    // With all ten recent nothing is excluded, so index 3 maps straight to table[3], and the
    // recent list is cut back to five.
    EXPECT_EQ(store->pickIdleGreeting(), table[3]);
    EXPECT_EQ(store->data().lastGreetingPhrases.size(), 5);
}

TEST_F(PersonaStoreTest, MutationsKeepTheirCapsAndSave) {
    auto store = open();
    int changes = 0;
    // Counts dataChanged emissions so the total can be checked against the number of mutation
    // calls.
    QObject::connect(store.get(), &PersonaStore::dataChanged, store.get(), [&] { ++changes; });

    // Greetings are recorded without removing duplicates.
    store->recordGreeting(QStringLiteral("同じ"));
    store->recordGreeting(QStringLiteral("同じ"));
    EXPECT_EQ(store->data().lastGreetingPhrases,
              (QStringList{QStringLiteral("同じ"), QStringLiteral("同じ")}));

    // Thirty-one dreams one minute apart; the log keeps the 30 newest first, so dream 1 is dropped
    // and dream 31, stamped 30 minutes after the clock's start, leads.
    for (int i = 1; i <= 31; ++i) {
        store->addDream(QStringLiteral("夢%1").arg(i));
        clock.advance(60);
    }
    ASSERT_EQ(store->data().dreamLog.size(), 30);
    EXPECT_EQ(store->data().dreamLog.first(),
              (DreamEntry{utc(2026, 1, 15, 12, 30), QStringLiteral("夢31")}));
    EXPECT_EQ(store->data().dreamLog.last().dream, QStringLiteral("夢2"));

    QStringList notes;
    for (int i = 1; i <= 12; ++i)
        notes.append(i == 2 || i == 5 ? QStringLiteral(" \n\t ") : QStringLiteral(" n%1").arg(i));
    store->replaceMemoryNotes(notes);
    EXPECT_EQ(store->data().memoryNotes,
              (QStringList{QStringLiteral(" n1"), QStringLiteral(" n3"), QStringLiteral(" n4"),
                           QStringLiteral(" n6"), QStringLiteral(" n7"), QStringLiteral(" n8"),
                           QStringLiteral(" n9"), QStringLiteral(" n10")}));

    // Two greetings, 31 dreams and one replacement: one emission per call, even when the call
    // trims a list.
    EXPECT_EQ(changes, 2 + 31 + 1);
    // Every mutation saved, so a reopened store matches memory.
    EXPECT_EQ(open()->data(), store->data());
}

TEST_F(PersonaStoreTest, OverlongListsFromTheFileAreTrimmedByTheNextOperation) {
    QByteArray phrases;
    for (int i = 0; i < 7; ++i)
        phrases += (i ? ",\"p" : "\"p") + QByteArray::number(i) + '"';
    home.write(personaFile, "{\"lastGreetingPhrases\": [" + phrases + "]}");
    auto store = open();
    // Seven phrases load untrimmed; the cap of five is applied only when the next greeting is
    // recorded.
    EXPECT_EQ(store->data().lastGreetingPhrases.size(), 7);
    store->recordGreeting(QStringLiteral("new"));
    EXPECT_EQ(store->data().lastGreetingPhrases,
              (QStringList{QStringLiteral("new"), QStringLiteral("p0"), QStringLiteral("p1"),
                           QStringLiteral("p2"), QStringLiteral("p3")}));
}

TEST_F(PersonaStoreTest, SaveInterruptedByAFullDiskLeavesThePreviousFile) {
    auto store = open();
    store->addDream(QStringLiteral("最初の夢"));
    // The second dream is saved while writes fail for lack of space; the change stays in memory,
    // but the file on disk must still hold the first save.
    test::expectFileSurvivesFullDisk(home, personaFile,
                                     [&] { store->addDream(QString(2000, u'夢')); });
    EXPECT_EQ(store->data().dreamLog.size(), 2);
    EXPECT_EQ(open()->data().dreamLog.size(), 1);
}

}  // namespace
}  // namespace kiroa
