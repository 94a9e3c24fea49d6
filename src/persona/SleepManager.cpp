#include "persona/SleepManager.h"

#include "support/AtomicFile.h"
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

constexpr double offerGapSeconds = 90 * 60;

QString sleepFilePath(const AppPaths& paths) {
    return paths.inConfigDir(QStringLiteral("sleep.json"));
}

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

// Reads an optional date: missing or null leaves `date` absent. Returns false when the value is
// there but is no ISO-8601 date.
bool readOptionalDate(const QJsonValue& value, std::optional<QDateTime>& date) {
    if (value.isUndefined() || value.isNull())
        return true;
    date = isoDateValue(value);
    return date.has_value();
}

std::optional<int> wholeNumber(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(number);
}

std::optional<SleepManager::State> decodeState(const QByteArray& bytes) {
    const std::optional<QJsonObject> parsed = parseJsonObject(bytes);
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;

    const std::optional<int> conversations =
        wholeNumber(object.value(u"conversationsSinceLastSleep"));
    const std::optional<QDateTime> launchDate = isoDateValue(object.value(u"launchDate"));
    const QJsonValue sleepOffered = object.value(u"sleepOffered");
    const QJsonValue isSleeping = object.value(u"isSleeping");
    if (!conversations || !launchDate || !sleepOffered.isBool() || !isSleeping.isBool())
        return std::nullopt;

    SleepManager::State state{
        .conversationsSinceLastSleep = *conversations,
        .launchDate = *launchDate,
        .sleepOffered = sleepOffered.toBool(),
        .isSleeping = isSleeping.toBool(),
    };
    const std::pair<QStringView, std::optional<QDateTime> SleepManager::State::*> dates[] = {
        {u"lastSleepEnd", &SleepManager::State::lastSleepEnd},
        {u"lastOfferedAt", &SleepManager::State::lastOfferedAt},
        {u"sleepStartedAt", &SleepManager::State::sleepStartedAt},
    };
    for (const auto& [key, field] : dates) {
        if (!readOptionalDate(object.value(key), state.*field))
            return std::nullopt;
    }
    const QJsonValue dream = object.value(u"pendingDream");
    if (dream.isString()) {
        state.pendingDream = dream.toString();
    } else if (!dream.isUndefined() && !dream.isNull()) {
        return std::nullopt;
    }
    return state;
}

std::optional<SleepManager::State> readState(const QString& path) {
    const std::optional<QByteArray> bytes = readWholeFile(path);
    return bytes ? decodeState(*bytes) : std::nullopt;
}

}  // namespace

SleepManager::SleepManager(AppPaths paths, const Clock& clock, QTimeZone zone)
    : paths(std::move(paths)), clock(clock), zone(std::move(zone)) {
    current = readState(sleepFilePath(this->paths)).value_or(State{});
    const QDateTime now = clock.now();
    current.launchDate = now;
    if (current.isSleeping && current.sleepStartedAt &&
        secondsSince(*current.sleepStartedAt) >= staleSleepSeconds) {
        current.isSleeping = false;
        current.sleepStartedAt.reset();
        current.lastSleepEnd = now;
        current.conversationsSinceLastSleep = 0;
    }
    save();
}

bool SleepManager::shouldOfferSleep(double idleSeconds) const {
    if (current.isSleeping)
        return false;
    if (current.lastOfferedAt && secondsSince(*current.lastOfferedAt) < offerGapSeconds)
        return false;
    const double awake = secondsSince(current.launchDate);
    const int conversations = current.conversationsSinceLastSleep;
    if (isNightTime(clock.now())) {
        if (awake >= 3600 && conversations >= 2)
            return true;
    } else if (awake >= 10800 && conversations >= 5) {
        return true;
    }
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
    current.pendingDream = dream;
    save();
}

void SleepManager::recordConversation() {
    ++current.conversationsSinceLastSleep;
    save();
}

std::optional<QString> SleepManager::takePendingDream() {
    std::optional<QString> dream = std::exchange(current.pendingDream, std::nullopt);
    if (dream)
        save();
    return dream;
}

bool SleepManager::isNightTime(const QDateTime& date) const {
    const int hour = date.toTimeZone(zone).time().hour();
    return hour < 6 || hour > 22;
}

void SleepManager::save() const {
    (void)writeFileAtomically(sleepFilePath(paths), encodeState(current));
}

double SleepManager::secondsSince(const QDateTime& date) const {
    return double(date.msecsTo(clock.now())) / 1000.0;
}

}  // namespace kiroa
