/*
 * Tracks the mascot's sleep cycle in sleep.json: the conversation count since the last sleep, the
 * launch time, offers made, whether she is asleep, and a dream waiting to be told. The constructor
 * loads the state, stamps launchDate with now, ends a sleep that started too long ago, and saves.
 * shouldOfferSleep decides from time awake, conversation count, idle time and the local hour.
 * Callers then use markOffered, beginSleep and completeSleep in turn, and takePendingDream hands
 * the dream over once. Each change rewrites the whole file, and a failed write is ignored.
 */
#include "persona/SleepManager.h"

#include "support/Clock.h"
#include "support/IsoDate.h"
#include "support/JsonFile.h"
#include "support/JsonWriter.h"

#include <QJsonObject>

#include <cmath>
#include <limits>
#include <utility>

namespace kiroa {
namespace {

// 90 × 60 = 5400 seconds: the least time between two offers, counted from lastOfferedAt.
constexpr double offerGapSeconds = 90 * 60;

// An absent date is left out of the JSON rather than written as null, and decoding keeps the
// default for a missing key.
void insertDate(QJsonObject& object, const QString& key, const std::optional<QDateTime>& date) {
    if (date)
        object.insert(key, formatIsoDate(*date));
}

QByteArray encodeState(const SleepManager::State& state) {
    QJsonObject object{
        {QStringLiteral("conversationsSinceLastSleep"), state.conversationsSinceLastSleep},
        {QStringLiteral("launchDate"), formatIsoDate(state.launchDate)},
        {QStringLiteral("sleepOffered"), state.sleepOffered},
        {QStringLiteral("isSleeping"), state.isSleeping},
    };
    insertDate(object, QStringLiteral("lastSleepEnd"), state.lastSleepEnd);
    insertDate(object, QStringLiteral("lastOfferedAt"), state.lastOfferedAt);
    insertDate(object, QStringLiteral("sleepStartedAt"), state.sleepStartedAt);
    if (state.pendingDream)
        object.insert(QStringLiteral("pendingDream"), *state.pendingDream);
    return writeJson(object, JsonStyle::Compact);
}

// Accepts only JSON numbers with no fraction that fit in an int: 3 is accepted, while 3.5 and 1e12
// are rejected.
std::optional<int> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

// Sets `field` from `value` when `decode` accepts it; a value that is there but not accepted
// makes `state` incomplete and leaves the field as it was.
template <typename Field, typename Decode>
void readField(PartialRecord<SleepManager::State>& state, Field& field, const QJsonValue& value,
               Decode decode) {
    if (isAbsent(value))
        return;
    if (auto decoded = decode(value))
        field = std::move(*decoded);
    else
        state.complete = false;
}

std::optional<bool> boolean(const QJsonValue& value) {
    return value.isBool() ? std::optional(value.toBool()) : std::nullopt;
}

// Doubly wrapped: the outer nullopt means the value was rejected and makes the state incomplete,
// while the inner value is what the optional field receives.
std::optional<std::optional<QDateTime>> optionalDate(const QJsonValue& value) {
    if (const std::optional<QDateTime> date = isoDateValue(value))
        return std::optional(*date);
    return std::nullopt;
}

std::optional<std::optional<QString>> optionalText(const QJsonValue& value) {
    if (value.isString())
        return std::optional(value.toString());
    return std::nullopt;
}

// Each field is decoded on its own, so one bad field does not discard the rest.
PartialRecord<SleepManager::State> decodeState(const QByteArray& bytes) {
    PartialRecord<SleepManager::State> state;
    const std::optional<QJsonObject> parsed = parseJsonObject(bytes);
    if (!parsed) {
        state.complete = false;
        return state;
    }
    const QJsonObject& object = *parsed;
    SleepManager::State& fields = state.value;
    readField(state, fields.conversationsSinceLastSleep,
              object.value(u"conversationsSinceLastSleep"), wholeNumber);
    readField(state, fields.launchDate, object.value(u"launchDate"), isoDateValue);
    readField(state, fields.sleepOffered, object.value(u"sleepOffered"), boolean);
    readField(state, fields.isSleeping, object.value(u"isSleeping"), boolean);
    readField(state, fields.lastSleepEnd, object.value(u"lastSleepEnd"), optionalDate);
    readField(state, fields.lastOfferedAt, object.value(u"lastOfferedAt"), optionalDate);
    readField(state, fields.sleepStartedAt, object.value(u"sleepStartedAt"), optionalDate);
    readField(state, fields.pendingDream, object.value(u"pendingDream"), optionalText);
    return state;
}

}  // namespace

SleepManager::SleepManager(const AppPaths& paths, const Clock& clock, QTimeZone zone)
    : clock(clock),
      zone(std::move(zone)),
      file(paths.inConfigDir(QStringLiteral("sleep.json")), clock) {
    if (std::optional<State> loaded = file.readRecord(decodeState))
        current = std::move(*loaded);
    const QDateTime now = clock.now();
    // The stored launch date is always replaced, so time awake counts from this start of the
    // program.
    current.launchDate = now;
    // A sleep without a start time is not ended here and stays asleep until completeSleep.
    if (current.isSleeping && current.sleepStartedAt &&
        secondsSince(*current.sleepStartedAt) >= staleSleepSeconds) {
        current.isSleeping = false;
        current.sleepStartedAt.reset();
        current.lastSleepEnd = now;
        current.conversationsSinceLastSleep = 0;
    }
    // Saves even when nothing was loaded, so the file is rewritten on every start.
    save();
}

bool SleepManager::shouldOfferSleep(double idleSeconds) const {
    if (current.isSleeping)
        return false;
    // For example, an offer made 60 minutes ago gives 3600 < 5400, so no new offer is made.
    if (current.lastOfferedAt && secondsSince(*current.lastOfferedAt) < offerGapSeconds)
        return false;
    const double awake = secondsSince(current.launchDate);
    const int conversations = current.conversationsSinceLastSleep;
    // At night, 3600 s awake and 2 conversations suffice; by day, 10800 s and 5 are needed. If the
    // matching rule fails, the idle rule below still applies.
    if (isNightTime(clock.now())) {
        if (awake >= 3600 && conversations >= 2)
            return true;
    } else if (awake >= 10800 && conversations >= 5) {
        return true;
    }
    // For example, by day, 7200 s awake, 7 conversations and 2400 s idle: the day rule fails on
    // time awake, but the idle rule gives true.
    return idleSeconds >= 1800 && awake >= 1800;
}

void SleepManager::markOffered() {
    current.sleepOffered = true;
    current.lastOfferedAt = clock.now();
    save();
}

void SleepManager::beginSleep() {
    current.isSleeping = true;
    current.sleepStartedAt = clock.now();
    save();
}

void SleepManager::completeSleep(const std::optional<QString>& dream) {
    current.isSleeping = false;
    current.sleepStartedAt.reset();
    current.lastSleepEnd = clock.now();
    current.conversationsSinceLastSleep = 0;
    // Replaces any dream not yet taken; nullopt clears it.
    current.pendingDream = dream;
    save();
}

void SleepManager::recordConversation() {
    ++current.conversationsSinceLastSleep;
    save();
}

std::optional<QString> SleepManager::takePendingDream() {
    // The exchange leaves nothing behind, so a second call returns nullopt, and the file is saved
    // only when a dream was taken.
    std::optional<QString> dream = std::exchange(current.pendingDream, std::nullopt);
    if (dream)
        save();
    return dream;
}

bool SleepManager::isNightTime(const QDateTime& date) const {
    const int hour = date.toTimeZone(zone).time().hour();
    // Hours 23 and 0 through 5 are night in the given zone; 22:59 is hour 22, so it is day.
    return hour < 6 || hour > 22;
}

void SleepManager::save() {
    (void)file.write(encodeState(current));
}

double SleepManager::secondsSince(const QDateTime& date) const {
    // The result is positive for a past date. A future date gives negative seconds, which passes
    // the gap check above and fails every threshold.
    return double(date.msecsTo(clock.now())) / 1000.0;
}

}  // namespace kiroa
