/*
 * Runs timers on a virtual millisecond time line and keeps a FakeClock in step with it. start and
 * post add entries to one list. start returns a handle that cancels its entry when destroyed. post
 * ties its entry to a QObject and skips the action once that object is gone. advance keeps picking
 * the earliest due entry, moves time to it, reschedules or removes it, and only then runs it, so
 * the action sees the correct time and may add or cancel timers.
 */
#pragma once

#include "support/FakeClock.h"
#include "support/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <list>
#include <optional>

namespace kiroa::test {

// Timers on a virtual time line that moves only in `advance`, which also moves the clock, so a
// test can step to the millisecond when something fires. Timers due at the same moment fire in
// the order they were started.
class FakeScheduler final : public Scheduler {
public:
    explicit FakeScheduler(FakeClock& clock) : clock(clock) {}
    // Handles can outlive the scheduler. They share this flag and leave the entries alone once it
    // is false.
    ~FakeScheduler() override { *alive = false; }
    FakeScheduler(const FakeScheduler&) = delete;
    FakeScheduler& operator=(const FakeScheduler&) = delete;

    std::unique_ptr<TimerHandle> start(std::chrono::milliseconds delay, bool repeating,
                                       std::function<void()> action) override {
        // No context and not weak, so this timer fires regardless of any object's lifetime.
        const quint64 id = add(delay, repeating, std::move(action), {}, false);
        return std::make_unique<Handle>(this, alive, id);
    }

    void post(std::chrono::milliseconds delay, QObject* context,
              std::function<void()> action) override {
        add(delay, false, std::move(action), context, true);
    }

    // Counts from when the scheduler was made, not from the clock's wall time.
    std::chrono::milliseconds now() const override { return std::chrono::milliseconds(nowMs); }

    // Moves time forward by `milliseconds`, firing everything that falls due on the way, each at
    // its own moment.
    void advance(qint64 milliseconds) {
        const qint64 target = nowMs + milliseconds;
        while (true) {
            // Rescans on every round, so entries that the last action added or cancelled are taken
            // into account.
            auto next = std::min_element(entries.begin(), entries.end(), earlier);
            if (next == entries.end() || next->due > target)
                break;
            moveTo(next->due);
            // The action is copied because its entry may be erased before the call or while it
            // runs.
            std::function<void()> action = next->action;
            // A posted entry whose context was destroyed has a null QPointer. It is still removed,
            // just not run.
            const bool skip = next->weak && !next->context;
            // A repeating timer with a zero interval is dropped after one firing, which keeps
            // advance from looping forever at one moment.
            if (next->interval > 0 && next->repeating) {
                next->due += next->interval;
                // Example: a 100 ms repeating timer started at 0 fires at 100 and moves to 200.
                // Its new order puts it after timers already waiting for 200.
                next->order = ++counter;
            } else {
                entries.erase(next);
            }
            if (!skip)
                action();
        }
        // Time ends exactly at the target even when nothing fell due there.
        moveTo(target);
    }

    // Milliseconds until the next timer fires, if any is pending.
    std::optional<qint64> untilNext() const {
        auto next = std::min_element(entries.begin(), entries.end(), earlier);
        if (next == entries.end())
            return std::nullopt;
        return next->due - nowMs;
    }
    qsizetype pending() const { return qsizetype(entries.size()); }

private:
    struct Entry {
        quint64 id;
        quint64 order;
        qint64 due;
        qint64 interval;
        bool repeating;
        std::function<void()> action;
        QPointer<QObject> context;
        bool weak;
    };

    class Handle final : public TimerHandle {
    public:
        Handle(FakeScheduler* owner, std::shared_ptr<bool> alive, quint64 id)
            : owner(owner), alive(std::move(alive)), id(id) {}
        ~Handle() override {
            // Removes the entry by id. If a one-shot has already fired and been erased, nothing is
            // removed.
            if (*alive)
                owner->entries.remove_if([this](const Entry& entry) { return entry.id == id; });
        }

    private:
        FakeScheduler* owner;
        std::shared_ptr<bool> alive;
        quint64 id;
    };

    static bool earlier(const Entry& a, const Entry& b) {
        // Ties on due time are broken by order, which starts out equal to the id and so follows
        // the order timers were started.
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    }

    quint64 add(std::chrono::milliseconds delay, bool repeating, std::function<void()> action,
                QObject* context, bool weak) {
        const quint64 id = ++counter;
        entries.push_back(Entry{id, id, nowMs + delay.count(), delay.count(), repeating,
                                std::move(action), context, weak});
        return id;
    }

    void moveTo(qint64 when) {
        // The clock moves by the same step as nowMs, so both stay in step from wherever the clock
        // began.
        clock.advanceMs(when - nowMs);
        nowMs = when;
    }

    FakeClock& clock;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::list<Entry> entries;
    qint64 nowMs = 0;
    quint64 counter = 0;
};

}  // namespace kiroa::test
