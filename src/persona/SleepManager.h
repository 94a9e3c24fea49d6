#pragma once

#include "support/AppPaths.h"
#include "support/StateFile.h"
#include "support/TokyoTime.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace kiroa {

class Clock;

// The persisted state of the sleep cycle ("sleep.json") and the rule that decides when the
// mascot offers to nap. Every change is written to the file at once.
class SleepManager final {
public:
    struct State {
        // When the last sleep cycle was completed.
        std::optional<QDateTime> lastSleepEnd{};
        // Chat turns completed since the last completed sleep.
        int conversationsSinceLastSleep = 0;
        // The start of this run's awake time; reset at every launch.
        QDateTime launchDate{};
        bool sleepOffered = false;
        // A sleep has begun and its dream has not been completed yet.
        bool isSleeping = false;
        // The dream to tell at the next wake-up.
        std::optional<QString> pendingDream{};
        std::optional<QDateTime> lastOfferedAt{};
        std::optional<QDateTime> sleepStartedAt{};

        bool operator==(const State&) const = default;
    };

    // A sleep that began this long ago without completing is closed at launch.
    static constexpr qint64 staleSleepSeconds = 8 * 3600;

    // Loads the sleep file field by field (a field that is missing or unreadable keeps its
    // default), starts a new awake time, closes a stale sleep and writes the state back. A file
    // that could not be read whole is kept beside (sleep.json.unreadable-<time>) first.
    SleepManager(const AppPaths& paths, const Clock& clock, QTimeZone zone = tokyoTimeZone());
    Q_DISABLE_COPY_MOVE(SleepManager)

    const State& state() const { return current; }

    bool shouldOfferSleep(double idleSeconds) const;
    void markOffered();
    void beginSleep();
    void completeSleep(const std::optional<QString>& dream);
    void recordConversation();
    // The dream to tell, at most once: taking it clears it.
    std::optional<QString> takePendingDream();
    // From 23:00 to 05:59 in the manager's zone (Tokyo).
    bool isNightTime(const QDateTime& date) const;

    // Writes the state atomically; failures are silent and the state in memory stays.
    void save();

private:
    double secondsSince(const QDateTime& date) const;

    const Clock& clock;
    QTimeZone zone;
    StateFile file;
    State current;
};

}  // namespace kiroa
