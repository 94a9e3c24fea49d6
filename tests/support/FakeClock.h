/*
 * A Clock whose time changes only when the test sets or advances it. By default it starts at a
 * fixed UTC moment.
 */
#pragma once

#include "support/Clock.h"

#include <QTimeZone>

namespace kiroa::test {

class FakeClock final : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 1, 15), QTime(12, 0),
                                                   QTimeZone::utc()))
        : current(std::move(start)) {}
    QDateTime now() const override { return current; }
    void set(QDateTime when) { current = std::move(when); }
    void advance(qint64 seconds) { current = current.addSecs(seconds); }
    // FakeScheduler calls this for every step it takes, which keeps the clock in line with its
    // time.
    void advanceMs(qint64 milliseconds) { current = current.addMSecs(milliseconds); }

private:
    QDateTime current;
};

}  // namespace kiroa::test
