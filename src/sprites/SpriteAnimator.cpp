/*
 * Keeps the image the mascot view draws: changeBaseSprite draws a resting sprite from
 * ExpressionStore, and the blink, motion and talk timers lay frames over it, each timer re-armed
 * from its own tick. Frames shown later are posted with the current frame token, and showIfCurrent
 * drops them once a base change, pause or newer frame has bumped it, so a stale blink never covers
 * a new pose. While paused, a requested base is only remembered and is drawn on resume.
 */
#include "sprites/SpriteAnimator.h"

#include "sprites/ExpressionStore.h"
#include "sprites/Expressions.h"
#include "sprites/SpriteAnimation.h"
#include "support/RandomSource.h"
#include "support/Scheduler.h"

#include <chrono>

namespace kiroa {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds talkInterval{130};
constexpr milliseconds blinkClosed{110};
constexpr milliseconds blinkOpenBetween{100};
constexpr milliseconds motionStep{160};

milliseconds secondsToMs(double seconds) {
    // Rounds to whole milliseconds: 2.5 s gives 2500 ms.
    return milliseconds(qRound64(seconds * 1000.0));
}

}  // namespace

SpriteAnimator::SpriteAnimator(ExpressionStore& store, RandomSource& random, Scheduler& scheduler,
                               QObject* parent)
    : QObject(parent), m_store(store), m_random(random), m_scheduler(scheduler) {
    // No sprite rests yet, so a successful pick makes the first pop here; start() has not run, so
    // no timers are armed.
    setBaseSprite(QStringLiteral("idle"));
}

SpriteAnimator::~SpriteAnimator() = default;

void SpriteAnimator::start() {
    m_started = true;
    armIdleTimers();
}

void SpriteAnimator::setPaused(bool paused) {
    if (m_paused == paused)
        return;
    m_paused = paused;
    if (m_paused) {
        m_blinkTimer.reset();
        m_motionTimer.reset();
        m_talkTimer.reset();
        // Frames of a blink or motion under way are not shown any more.
        bumpFrameToken();
        return;
    }
    // A sprite noted while paused wins; otherwise the resting image comes back unless she is
    // carried.
    if (m_baseWhenResumed)
        setBaseSprite(*std::exchange(m_baseWhenResumed, std::nullopt));
    else if (m_baseImage && !m_carrying)
        setImage(m_baseImage);
    if (m_talking)
        startTalkTimer();
    armIdleTimers();
}

void SpriteAnimator::setImage(std::optional<QImage> value) {
    if (sameImage(m_image, value))
        return;
    m_image = std::move(value);
    emit imageChanged();
}

void SpriteAnimator::setEyeMood(EyeMood value) {
    if (m_eyeMood == value)
        return;
    m_eyeMood = value;
    emit eyeMoodChanged();
}

void SpriteAnimator::setCarrying(bool value) {
    if (m_carrying == value)
        return;
    m_carrying = value;
    emit carryingChanged();
}

void SpriteAnimator::setTalking(bool value) {
    if (m_talking == value)
        return;
    m_talking = value;
    // Each talk starts its cycle from the base frame.
    m_talkPhase = 0;
    if (m_talking && !m_paused)
        startTalkTimer();
    else
        m_talkTimer.reset();
}

void SpriteAnimator::startTalkTimer() {
    m_talkTimer = m_scheduler.start(talkInterval, true, [this] { talkTick(); });
}

void SpriteAnimator::setExpression(const QString& name, std::optional<double> revertSeconds) {
    const ExpressionLook look = lookForExpression(name);
    setBaseSprite(look.spriteState);
    setEyeMood(look.eyeMood);
    // A new expression cancels any pending revert, so only the latest delay counts.
    m_revertTimer.reset();
    if (!revertSeconds)
        return;
    m_revertTimer = m_scheduler.start(secondsToMs(*revertSeconds), false, [this] {
        // Talking at firing time drops the revert for good; it is not retried.
        if (m_talking)
            return;
        setBaseSprite(QStringLiteral("idle"));
        setEyeMood(EyeMood::normal);
    });
}

void SpriteAnimator::setBaseSprite(const QString& state) {
    if (changeBaseSprite(state) == BaseChange::newSprite)
        pop();
}

SpriteAnimator::BaseChange SpriteAnimator::changeBaseSprite(const QString& state) {
    if (m_paused) {
        m_baseWhenResumed = state;
        return BaseChange::none;
    }
    const std::optional<ExpressionStore::Pick> pick = m_store.pick(state);
    if (!pick)
        return BaseChange::none;
    // The same id with a re-decoded image counts as new. Either way, the token bump and setImage
    // end any blink or motion under way.
    const bool changed = m_baseSpriteId != pick->sprite || !sameImage(m_baseImage, pick->image);
    m_baseSpriteId = pick->sprite;
    m_baseImage = pick->image;
    bumpFrameToken();
    setImage(pick->image);
    armIdleTimers();
    return changed ? BaseChange::newSprite : BaseChange::sameSprite;
}

void SpriteAnimator::pop() {
    ++m_popTick;
    emit popTickChanged();
}

void SpriteAnimator::carryBegan() {
    setCarrying(true);
    setEyeMood(EyeMood::surprised);
}

void SpriteAnimator::carryEnded() {
    setCarrying(false);
    // Landing shows her standing again where she hung, a new picture even when the resting
    // sprite stays.
    if (changeBaseSprite(QStringLiteral("idle")) != BaseChange::none)
        pop();
}

void SpriteAnimator::bumpFrameToken() {
    ++m_frameToken;
}

QList<QImage> SpriteAnimator::framesOf(const QList<qint64>& ids) const {
    QList<QImage> frames;
    for (qint64 id : ids) {
        // Ids without a loadable image are skipped, so the list can be shorter than the ids.
        if (std::optional<QImage> frame = m_store.image(id))
            frames.append(*frame);
    }
    return frames;
}

void SpriteAnimator::talkTick() {
    // Ends the talk timer when talking has stopped or nothing rests; without talk frames the timer
    // keeps running but changes nothing.
    if (!m_talking || m_carrying || !m_baseSpriteId || !m_baseImage) {
        m_talkTimer.reset();
        return;
    }
    const QList<QImage> cycle =
        talkCycle(*m_baseImage, framesOf(m_store.variants().value(*m_baseSpriteId).talk));
    if (cycle.isEmpty())
        return;
    // With one talk frame the cycle has five steps, so each 650 ms shows base, t0, base, base,
    // base at 130 ms per step.
    setImage(cycle.at(m_talkPhase % cycle.size()));
    ++m_talkPhase;
    // Cancels a blink or motion whose frames are still pending.
    bumpFrameToken();
}

void SpriteAnimator::armIdleTimers() {
    if (!m_started || m_paused)
        return;
    const ExpressionStore::Variant variant =
        m_baseSpriteId ? m_store.variants().value(*m_baseSpriteId) : ExpressionStore::Variant{};
    if (!variant.blink)
        m_blinkTimer.reset();
    else if (!m_blinkTimer)
        armBlinkTimer();
    if (variant.motion.isEmpty())
        m_motionTimer.reset();
    else if (!m_motionTimer)
        armMotionTimer();
}

void SpriteAnimator::armBlinkTimer() {
    m_blinkTimer =
        m_scheduler.start(randomDelay(m_random, 2.6, 6.5), false, [this] { blinkTick(); });
}

void SpriteAnimator::armMotionTimer() {
    m_motionTimer =
        m_scheduler.start(randomDelay(m_random, 3.5, 7.5), false, [this] { motionTick(); });
}

void SpriteAnimator::showIfCurrent(int token, const QImage& frame) {
    if (token == m_frameToken)
        setImage(frame);
}

void SpriteAnimator::blinkTick() {
    if (m_paused)
        return;
    // Re-armed before the checks, so a skipped blink still schedules the next one.
    armBlinkTimer();
    if (m_talking || m_carrying || m_strolling || !m_baseSpriteId || !m_baseImage)
        return;
    const std::optional<qint64> blink = m_store.variants().value(*m_baseSpriteId).blink;
    const std::optional<QImage> closed = blink ? m_store.image(*blink) : std::nullopt;
    if (!closed)
        return;
    // 22 of the 100 index values blink twice.
    const bool twice = m_random.index(100) < 22;
    bumpFrameToken();
    const int token = m_frameToken;
    const QImage open = *m_baseImage;
    setImage(*closed);
    // Timeline from the closed frame: open at 110 ms, and for a double blink closed again at 210
    // ms and open at 320 ms; each delay counts from the previous post.
    m_scheduler.post(blinkClosed, this, [this, token, open, closed = *closed, twice] {
        showIfCurrent(token, open);
        if (!twice)
            return;
        m_scheduler.post(blinkOpenBetween, this, [this, token, open, closed] {
            showIfCurrent(token, closed);
            m_scheduler.post(blinkClosed, this,
                             [this, token, open] { showIfCurrent(token, open); });
        });
    });
}

void SpriteAnimator::motionTick() {
    if (m_paused)
        return;
    armMotionTimer();
    if (m_talking || m_carrying || m_strolling || !m_baseSpriteId || !m_baseImage)
        return;
    const QList<QImage> frames = framesOf(m_store.variants().value(*m_baseSpriteId).motion);
    if (frames.isEmpty())
        return;
    // 30 of the 100 index values play the motion twice.
    const bool twice = m_random.index(100) <= 29;
    const QList<QImage> sequence = motionSequence(frames, *m_baseImage, twice);
    bumpFrameToken();
    const int token = m_frameToken;
    for (qsizetype step = 0; step < sequence.size(); ++step) {
        // Steps are spaced 160 ms apart, starting 160 ms in: three frames make six steps ending at
        // 960 ms, or twelve ending at 1920 ms when twice.
        m_scheduler.post(motionStep * (step + 1), this,
                         [this, token, frame = sequence.at(step)] { showIfCurrent(token, frame); });
    }
}

}  // namespace kiroa
