#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointF>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kiroa {

class Clock;
class Conversation;
class PersonaStore;
class PointerSource;
class RandomSource;
class Scheduler;
class SleepManager;
class SpriteAnimator;
class TimerHandle;

// Her life between turns: the idle tick with its poses, strolls and greetings, the sleep offer,
// falling asleep, the dream and the analysis of the conversation, sleep talk and waking up. It
// also answers her click, and relays the conversation's requests to open the chat, so the window
// hears every such request from one place.
class IdleLife final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSleeping READ isSleeping NOTIFY isSleepingChanged)

public:
    // The platform seams idle life runs on.
    struct Seams {
        const Clock& clock;
        RandomSource& random;
        Scheduler& scheduler;
        const PointerSource& pointer;
    };

    IdleLife(Conversation& conversation, SpriteAnimator& animator, PersonaStore& personaStore,
             SleepManager& sleepManager, Seams seams, QObject* parent = nullptr);
    ~IdleLife() override;

    // Arms the idle timer.
    void start();

    bool isSleeping() const { return m_sleeping; }
    // Whether the user sees the chat, as the window that shows it reports: an open chat keeps
    // her from strolling off. Idle life asks for a change with chatOpenRequested().
    bool chatOpen() const { return m_chatOpen; }
    void setChatOpen(bool open) { m_chatOpen = open; }
    // Off in island mode: no idle greetings there.
    bool idleGreetingEnabled() const { return m_idleGreetingEnabled; }
    void setIdleGreetingEnabled(bool value) { m_idleGreetingEnabled = value; }

    // The mascot's click handler: asks to open the chat when it is closed and to close it when
    // it is open (a click that wakes her only wakes her).
    void toggleChat();
    void noteInteraction();
    void putToSleep();
    void wakeUp();
    // A message sent while she sleeps: the first is answered in her sleep (returns true), the
    // next wakes her and goes on as a turn (returns false). Awake, returns false.
    bool takeSleepTalk(const QString& text);

    // The idle timer's tick; public so tests can fire it directly. It re-arms the timer.
    void idleTick();

signals:
    void isSleepingChanged();
    // Requests to the mascot window: open or close the chat, start a stroll.
    void chatOpenRequested(bool open);
    void strollRequested();

private:
    void setSleeping(bool value);
    void armIdleTimer();
    void giveIdleGreeting();
    void offerSleep();
    void sleepTalk(const QString& text);
    QCoro::Task<> sleepAndDream();

    Conversation& m_conversation;
    SpriteAnimator& m_animator;
    PersonaStore& m_personaStore;
    SleepManager& m_sleepManager;
    const Clock& m_clock;
    RandomSource& m_random;
    Scheduler& m_scheduler;
    const PointerSource& m_pointer;

    bool m_sleeping = false;
    bool m_chatOpen = false;
    bool m_idleGreetingEnabled = true;
    std::unique_ptr<TimerHandle> m_idleTimer;
    QDateTime m_lastInteraction;
    QPointF m_lastPointerPosition{-9999, -9999};
    QDateTime m_lastPointerMove;
    bool m_idleGreetingDelivered = false;
    int m_sleepTalkCount = 0;
};

}  // namespace kiroa
