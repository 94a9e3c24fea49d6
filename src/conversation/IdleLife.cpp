/*
 * Drives her life between conversations. The constructor forwards the conversation's chat
 * requests, treats its interactions as activity, and routes messages sent during sleep through
 * takeSleepTalk. start arms a timer with a random delay, and every tick re-arms it, so ticks form
 * a chain. Each tick notes pointer movement, waits while she is busy, and otherwise picks one
 * branch: a sleep offer, a single idle greeting after a quiet spell, an idle pose or stroll, or a
 * drowsy pose.
 */
#include "conversation/IdleLife.h"

#include "conversation/Conversation.h"

#include "persona/PersonaStore.h"
#include "persona/SleepManager.h"
#include "sprites/SpriteAnimation.h"
#include "sprites/SpriteAnimator.h"
#include "support/Clock.h"
#include "support/PointerSource.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

namespace kiroa {
namespace {

// One threshold serves two checks: the pointer quiet time before an idle greeting, and the
// interaction age after which she looks drowsy.
constexpr double quietSeconds = 300.0;

// Millisecond difference converted to seconds; negative when `to` is earlier than `from`.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return double(from.msecsTo(to)) / 1000.0;
}

}  // namespace

IdleLife::IdleLife(Conversation& conversation, SpriteAnimator& animator, PersonaStore& personaStore,
                   SleepManager& sleepManager, Seams seams, QObject* parent)
    : QObject(parent),
      m_conversation(conversation),
      m_animator(animator),
      m_personaStore(personaStore),
      m_sleepManager(sleepManager),
      m_clock(seams.clock),
      m_random(seams.random),
      m_scheduler(seams.scheduler),
      m_pointer(seams.pointer),
      m_lastInteraction(m_clock.now()),
      m_lastPointerMove(m_clock.now()) {
    connect(&m_conversation, &Conversation::chatOpenRequested, this, &IdleLife::chatOpenRequested);
    connect(&m_conversation, &Conversation::interacted, this, &IdleLife::noteInteraction);
    m_conversation.setSleepTalk([this](const QString& text) { return takeSleepTalk(text); });
}

IdleLife::~IdleLife() = default;

void IdleLife::start() {
    armIdleTimer();
}

void IdleLife::setSleeping(bool value) {
    if (m_sleeping == value)
        return;
    m_sleeping = value;
    emit isSleepingChanged();
}

// noteInteraction may wake her. In that case the click only wakes her and does not toggle the
// bubble.
void IdleLife::toggleChat() {
    const bool wasSleeping = m_sleeping;
    noteInteraction();
    // The click that wakes her leaves the bubble open on her good-morning words.
    if (wasSleeping && !m_sleeping)
        return;
    const bool opening = !m_chatOpen;
    emit chatOpenRequested(opening);
    if (opening && !m_conversation.lastReply() && !m_conversation.turnRunning())
        m_animator.setExpression(QStringLiteral("happy"), 6);
}

void IdleLife::noteInteraction() {
    m_lastInteraction = m_clock.now();
    // A turn that is still running, for example one waiting on a question, keeps her asleep.
    if (m_sleeping && !m_conversation.turnRunning())
        wakeUp();
}

void IdleLife::armIdleTimer() {
    m_idleTimer =
        m_scheduler.start(randomDelay(m_random, 6.0, 14.0), false, [this] { idleTick(); });
}

void IdleLife::idleTick() {
    const QDateTime now = m_clock.now();
    const QPointF position = m_pointer.position();
    // Movement re-allows the greeting, so at most one greeting is given per quiet spell of the
    // pointer.
    if (pointerMoved(m_lastPointerPosition, position)) {
        m_lastPointerPosition = position;
        m_lastPointerMove = now;
        m_idleGreetingDelivered = false;
    }
    // A turn waiting for the user's answer is still running: nothing may replace its question.
    if (m_conversation.isThinking() || m_conversation.turnRunning() || m_animator.carrying() ||
        m_animator.strolling()) {
        armIdleTimer();
        return;
    }
    if (m_sleeping) {
        m_animator.setBaseSprite(QStringLiteral("sleeping"));
        m_animator.setEyeMood(EyeMood::sleepy);
        armIdleTimer();
        return;
    }
    const double idleSeconds = secondsBetween(m_lastPointerMove, now);
    if (m_sleepManager.shouldOfferSleep(idleSeconds)) {
        offerSleep();
    } else if (m_idleGreetingEnabled && idleSeconds >= quietSeconds && !m_idleGreetingDelivered) {
        m_idleGreetingDelivered = true;
        giveIdleGreeting();
    } else if (secondsBetween(m_lastInteraction, now) <= quietSeconds) {
        m_animator.setEyeMood(EyeMood::normal);
        bool strolled = false;
        // Strolling is requested only with the chat closed and on a draw of 29 or less. If the
        // animator did not start strolling, an idle pose is set instead.
        if (!m_chatOpen && m_random.index(100) <= 29) {
            emit strollRequested();
            strolled = m_animator.strolling();
        }
        if (!strolled)
            m_animator.setBaseSprite(idlePoseFor(m_random.index(100)));
    } else {
        // Past the quiet time since the last interaction, she alternates at random between the two
        // drowsy poses.
        m_animator.setBaseSprite(m_random.index(2) == 0 ? QStringLiteral("sleeping")
                                                        : QStringLiteral("sleepy"));
        m_animator.setEyeMood(EyeMood::sleepy);
    }
    armIdleTimer();
}

void IdleLife::giveIdleGreeting() {
    const IdleGreeting greeting = m_personaStore.pickIdleGreeting();
    m_conversation.say(greeting.phrase);
    m_animator.setExpression(greeting.expression, 15);
    emit chatOpenRequested(true);
    // say does not save, so the greeting is persisted here.
    m_conversation.persistSession();
}

}  // namespace kiroa
