/*
 * Exercises SleepManager, which keeps sleep state in sleep.json, decides when to offer sleep and
 * carries a dream across restarts. Every manager is built with the shared FakeClock and the Tokyo
 * zone. Constructing one loads the file, closes a long sleep and writes the state back at once, so
 * open() doubles as a restart. writeState seeds compact JSON. A file that could not be read whole
 * is kept beside it under an .unreadable name stamped with the clock time before the rewrite.
 */
#include "persona/SleepManager.h"
#include "support/FakeClock.h"
#include "support/FileChecks.h"
#include "support/HostileFiles.h"
#include "support/IsoDate.h"
#include "support/JsonWriter.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

const QString sleepFile = QStringLiteral(".config/kiroa/sleep.json");
// Passed explicitly so the night window does not depend on the machine's own zone.
const QTimeZone tokyo(QByteArrayLiteral("Asia/Tokyo"));

// A Tokyo wall-clock time converted to UTC, the form the manager is given.
QDateTime tokyoTime(int hour, int minute) {
    return QDateTime(QDate(2026, 1, 15), QTime(hour, minute), tokyo).toUTC();
}

// Reads golden files from the folder the build defines as KIROA_PERSONA_FIXTURES; a missing file
// fails the test and yields empty bytes.
QByteArray readFixture(const char* name) {
    QFile file(QStringLiteral(KIROA_PERSONA_FIXTURES "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

class SleepManagerTest : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(home.path(QStringLiteral(".config/kiroa"))); }

    std::unique_ptr<SleepManager> open() {
        return std::make_unique<SleepManager>(home.paths(), clock, tokyo);
    }
    void writeState(const QJsonObject& object) {
        home.write(sleepFile, writeJson(object, JsonStyle::Compact));
    }

    test::TempHome home;
    test::FakeClock clock;
};

TEST_F(SleepManagerTest, FreshStateIsWrittenCompactWithOnlyTheRequiredKeys) {
    auto manager = open();
    // Construction alone saves: keys come sorted, optional keys are absent, and launchDate is the
    // clock's current time.
    EXPECT_EQ(home.read(sleepFile), R"({"conversationsSinceLastSleep":0,"isSleeping":false,)"
                                    R"("launchDate":"2026-01-15T12:00:00Z","sleepOffered":false})");
}

TEST_F(SleepManagerTest, FullStateMatchesTheGoldenFileAndLoadsBack) {
    auto manager = open();
    // These steps fill every optional field, so the golden file covers the full layout.
    clock.advance(60);
    manager->completeSleep(QStringLiteral("空を飛ぶ/夢"));
    clock.advance(60);
    manager->markOffered();
    manager->recordConversation();
    manager->recordConversation();
    clock.advance(60);
    manager->beginSleep();
    EXPECT_EQ(home.read(sleepFile), readFixture("sleep-full.json"));

    SleepManager::State expected = manager->state();
    manager.reset();
    clock.advance(60);
    // Reopening keeps everything but launchDate, which each start resets to the current time.
    expected.launchDate = clock.now();
    EXPECT_EQ(open()->state(), expected);
}

TEST_F(SleepManagerTest, LoadingReadsFieldByFieldAndKeepsWhatCouldNotBeRead) {
    const QJsonObject valid{
        {QStringLiteral("conversationsSinceLastSleep"), 3},
        {QStringLiteral("launchDate"), QStringLiteral("2026-01-01T00:00:00Z")},
        {QStringLiteral("sleepOffered"), true},
        {QStringLiteral("isSleeping"), false},
        {QStringLiteral("pendingDream"), QStringLiteral("夢")},
        {QStringLiteral("lastOfferedAt"), QStringLiteral("2026-01-01T01:00:00Z")},
    };
    // What the valid file loads as: launchDate replaced by the start time, isSleeping false and
    // the rest as written.
    const SleepManager::State loadedWhole{
        .conversationsSinceLastSleep = 3,
        .launchDate = clock.now(),
        .sleepOffered = true,
        .pendingDream = QStringLiteral("夢"),
        .lastOfferedAt = QDateTime(QDate(2026, 1, 1), QTime(1, 0), QTimeZone::utc()),
    };
    using State = SleepManager::State;
    struct Case {
        const char* name;
        QString key;
        QJsonValue value;  // Undefined removes the key
        // The one value lost from what loads whole.
        void (*lose)(State&);
        // Something in the file had to be left out, so it is kept before being rewritten.
        bool kept;
    };
    // Missing or null keys fall back silently. A wrong type, a non-integral count or fractional
    // seconds is counted as lost, and the file is kept aside.
    const Case cases[] = {
        {"without isSleeping", QStringLiteral("isSleeping"), QJsonValue::Undefined, [](State&) {},
         false},
        {"without launchDate", QStringLiteral("launchDate"), QJsonValue::Undefined, [](State&) {},
         false},
        {"null is absent", QStringLiteral("lastSleepEnd"), QJsonValue::Null, [](State&) {}, false},
        {"sleepOffered as text", QStringLiteral("sleepOffered"), QStringLiteral("yes"),
         [](State& s) { s.sleepOffered = false; }, true},
        {"fractional count", QStringLiteral("conversationsSinceLastSleep"), 2.5,
         [](State& s) { s.conversationsSinceLastSleep = 0; }, true},
        {"fractional seconds", QStringLiteral("lastOfferedAt"),
         QStringLiteral("2026-01-01T00:00:00.25Z"), [](State& s) { s.lastOfferedAt.reset(); },
         true},
        {"dream as a number", QStringLiteral("pendingDream"), 4,
         [](State& s) { s.pendingDream.reset(); }, true},
    };
    const QString keptFile = sleepFile + QStringLiteral(".unreadable-20260115-120000");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The kept name is the same for every case because the fake clock never moves, so it is
        // cleared first.
        QFile::remove(home.path(keptFile));
        QJsonObject broken = valid;
        if (c.value.isUndefined()) {
            broken.remove(c.key);
        } else {
            broken.insert(c.key, c.value);
        }
        writeState(broken);
        const QByteArray written = home.read(sleepFile);

        // Everything but the one bad value survives, the pending dream above all.
        State expected = loadedWhole;
        c.lose(expected);
        EXPECT_EQ(open()->state(), expected);
        EXPECT_EQ(home.read(keptFile), c.kept ? written : QByteArray());
    }
}

TEST_F(SleepManagerTest, ACutShortFileIsKeptBesideBeforeTheFreshOneIsWritten) {
    // Parsing fails, so every field is at its default, the cut bytes are kept beside and a fresh
    // state replaces the file.
    const QByteArray cut = R"({"conversationsSinceLastSleep":4,"isSleeping":false,"pendingDr)";
    home.write(sleepFile, cut);
    EXPECT_EQ(open()->state(), SleepManager::State{.launchDate = clock.now()});
    EXPECT_EQ(home.read(sleepFile + QStringLiteral(".unreadable-20260115-120000")), cut);
    EXPECT_EQ(home.read(sleepFile), R"({"conversationsSinceLastSleep":0,"isSleeping":false,)"
                                    R"("launchDate":"2026-01-15T12:00:00Z","sleepOffered":false})");
}

TEST_F(SleepManagerTest, ASleepFileThatIsAFifoDoesNotHangTheStart) {
    const QString path = home.path(sleepFile);
    test::makeFifo(path);
    // The FIFO must be skipped rather than opened for reading, and the fresh save replaces it with
    // a regular file.
    ASSERT_TRUE(test::finishesWithin([&] { open(); }, path));
    EXPECT_EQ(open()->state(), SleepManager::State{.launchDate = clock.now()});
    EXPECT_TRUE(QFileInfo(path).isFile());
    // No regular-file copy of the FIFO is kept beside it.
    EXPECT_FALSE(QFileInfo(path + QStringLiteral(".unreadable-20260115-120000")).isFile());
}

TEST_F(SleepManagerTest, ASleepOfEightHoursOrMoreIsClosedAtLaunch) {
    struct Case {
        qint64 asleepSeconds;
        bool closed;
    };
    // Eight hours is the inclusive threshold: exactly eight closes, one second less stays asleep.
    for (const Case c : {Case{9 * 3600, true}, Case{8 * 3600, true}, Case{7 * 3600, false},
                         Case{8 * 3600 - 1, false}}) {
        const QDateTime started = clock.now().addSecs(-c.asleepSeconds);
        writeState({
            {QStringLiteral("conversationsSinceLastSleep"), 4},
            {QStringLiteral("launchDate"), QStringLiteral("2026-01-14T00:00:00Z")},
            {QStringLiteral("sleepOffered"), true},
            {QStringLiteral("isSleeping"), true},
            {QStringLiteral("sleepStartedAt"), formatIsoDate(started)},
            {QStringLiteral("pendingDream"), QStringLiteral("前の夢")},
        });
        const SleepManager::State state = open()->state();
        EXPECT_EQ(state.isSleeping, !c.closed) << c.asleepSeconds;
        // Closing ends the sleep at the load time and resets the conversation count, but keeps the
        // pending dream for later.
        EXPECT_EQ(state.sleepStartedAt, c.closed ? std::nullopt : std::optional(started));
        EXPECT_EQ(state.lastSleepEnd, c.closed ? std::optional(clock.now()) : std::nullopt);
        EXPECT_EQ(state.conversationsSinceLastSleep, c.closed ? 0 : 4);
        EXPECT_EQ(state.pendingDream, QStringLiteral("前の夢"));
        // What was decided is on disk at once.
        EXPECT_EQ(open()->state().isSleeping, !c.closed);
    }
}

TEST_F(SleepManagerTest, OfferRule) {
    struct Case {
        const char* name;
        QDateTime at;
        qint64 awakeSeconds;
        int conversations;
        double idleSeconds;
        std::optional<qint64> offeredAgo = std::nullopt;
        bool sleeping = false;
        bool offer;
    };
    // Read together, the cases give these rules. An earlier offer blocks a new one for under 90
    // minutes. At night, 61 minutes awake with two talks offers, but 59 minutes or one talk does
    // not. By day the same needs 30 idle minutes, or three hours and five talks. Thirty idle
    // minutes also needs 30 minutes awake. A sleeping manager never offers.
    const Case cases[] = {
        {"offered 89 minutes ago", tokyoTime(23, 30), 4 * 3600, 9, 7200, 89 * 60, false, false},
        {"offered 90 minutes ago", tokyoTime(23, 30), 4 * 3600, 9, 7200, 90 * 60, false, true},
        {"night, awake 61 min, two talks", tokyoTime(23, 30), 61 * 60, 2, 0, {}, false, true},
        {"night, awake 59 min", tokyoTime(23, 30), 59 * 60, 2, 0, {}, false, false},
        {"night, one talk", tokyoTime(2, 0), 61 * 60, 1, 0, {}, false, false},
        {"day, same values", tokyoTime(14, 0), 61 * 60, 2, 0, {}, false, false},
        {"day, same values, idle 30 min", tokyoTime(14, 0), 61 * 60, 2, 1800, {}, false, true},
        {"day, idle 29 min", tokyoTime(14, 0), 61 * 60, 2, 1799, {}, false, false},
        {"day, awake 3 h, five talks", tokyoTime(14, 0), 3 * 3600, 5, 0, {}, false, true},
        {"day, awake 3 h, four talks", tokyoTime(14, 0), 3 * 3600, 4, 0, {}, false, false},
        {"idle 1800, awake 1799", tokyoTime(14, 0), 1799, 0, 1800, {}, false, false},
        {"idle 1800, awake 1800", tokyoTime(14, 0), 1800, 0, 1800, {}, false, true},
        {"asleep", tokyoTime(23, 30), 4 * 3600, 9, 7200, {}, true, false},
    };
    for (const Case& c : cases) {
        // The clock is set back by the awake time before open(), so the launch date recorded at
        // load lies that far before c.at.
        clock.set(c.at.addSecs(-c.awakeSeconds));
        QJsonObject state{
            {QStringLiteral("conversationsSinceLastSleep"), c.conversations},
            {QStringLiteral("launchDate"), formatIsoDate(clock.now())},
            {QStringLiteral("sleepOffered"), c.offeredAgo.has_value()},
            {QStringLiteral("isSleeping"), c.sleeping},
        };
        if (c.sleeping)
            state.insert(QStringLiteral("sleepStartedAt"), formatIsoDate(c.at));
        if (c.offeredAgo)
            state.insert(QStringLiteral("lastOfferedAt"),
                         formatIsoDate(c.at.addSecs(-*c.offeredAgo)));
        writeState(state);
        auto manager = open();
        // The question is then asked at c.at itself.
        clock.set(c.at);
        EXPECT_EQ(manager->shouldOfferSleep(c.idleSeconds), c.offer) << c.name;
    }
}

TEST_F(SleepManagerTest, NightIsFromElevenPmToSixAmInTokyo) {
    auto manager = open();
    struct Case {
        int hour;
        int minute;
        bool night;
    };
    // The window is 23:00 inclusive to 06:00 exclusive, in the manager's zone.
    for (const Case c : {Case{22, 59, false}, Case{23, 0, true}, Case{0, 0, true},
                         Case{5, 59, true}, Case{6, 0, false}, Case{14, 0, false}}) {
        EXPECT_EQ(manager->isNightTime(tokyoTime(c.hour, c.minute)), c.night)
            << c.hour << ':' << c.minute;
    }
    // 23:30 in UTC is 08:30 in Tokyo: day.
    EXPECT_FALSE(
        manager->isNightTime(QDateTime(QDate(2026, 1, 15), QTime(23, 30), QTimeZone::utc())));
}

TEST(TokyoTime, UnknownZoneFallsBackToTheSystemZone) {
    EXPECT_EQ(timeZoneOrSystem(QByteArrayLiteral("Nowhere/Invalid")), QTimeZone::systemTimeZone());
    EXPECT_EQ(tokyoTimeZone().id(), QByteArrayLiteral("Asia/Tokyo"));
}

TEST_F(SleepManagerTest, CycleTellsTheDreamOnceAndSurvivesARestart) {
    auto manager = open();
    manager->recordConversation();
    manager->markOffered();
    EXPECT_TRUE(manager->state().sleepOffered);
    EXPECT_EQ(manager->state().lastOfferedAt, clock.now());
    clock.advance(10);
    manager->beginSleep();
    EXPECT_TRUE(manager->state().isSleeping);
    // Sleeping suppresses offers even after a long idle time.
    EXPECT_FALSE(manager->shouldOfferSleep(99999));
    clock.advance(30);
    manager->completeSleep(QStringLiteral("雲の上の夢"));
    EXPECT_FALSE(manager->state().isSleeping);
    EXPECT_EQ(manager->state().sleepStartedAt, std::nullopt);
    EXPECT_EQ(manager->state().lastSleepEnd, clock.now());
    EXPECT_EQ(manager->state().conversationsSinceLastSleep, 0);

    // Restarting shows the dream reached disk; taking it clears it, and that clearing is saved, so
    // a further restart finds none.
    manager = open();
    EXPECT_EQ(manager->takePendingDream(), QStringLiteral("雲の上の夢"));
    EXPECT_EQ(manager->takePendingDream(), std::nullopt);
    EXPECT_EQ(open()->takePendingDream(), std::nullopt);

    // A cycle whose dream request failed completes without a dream.
    manager->beginSleep();
    manager->completeSleep(std::nullopt);
    EXPECT_EQ(manager->takePendingDream(), std::nullopt);
}

// The long dream is saved while writes fail for lack of space: memory holds it, but disk keeps the
// short dream from the earlier save.
TEST_F(SleepManagerTest, SaveInterruptedByAFullDiskLeavesThePreviousFile) {
    auto manager = open();
    manager->completeSleep(QStringLiteral("短い夢"));
    test::expectFileSurvivesFullDisk(home, sleepFile,
                                     [&] { manager->completeSleep(QString(500, u'長')); });
    EXPECT_EQ(manager->state().pendingDream, QString(500, u'長'));
    EXPECT_EQ(open()->state().pendingDream, QStringLiteral("短い夢"));
}

}  // namespace
}  // namespace kiroa
