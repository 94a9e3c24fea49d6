#pragma once

#include "sprites/EyeMood.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace kiroa {

class ExpressionStore;
class RandomSource;
class Scheduler;
class TimerHandle;

// What she looks like from moment to moment: the resting sprite drawn from the catalogue, the
// blinks, small motions and mouth frames over it, the eye mood, and the pop that marks a new
// pose. Blinks and motions pause while she talks, is carried or strolls; an expression may
// return to the resting pose after a delay. Timers come from the injected Scheduler and are owned
// here, so nothing fires after the animator is gone.
class SpriteAnimator final : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<QImage> image READ image NOTIFY imageChanged)
    Q_PROPERTY(kiroa::EyeMood eyeMood READ eyeMood NOTIFY eyeMoodChanged)
    Q_PROPERTY(bool carrying READ carrying NOTIFY carryingChanged)
    Q_PROPERTY(int popTick READ popTick NOTIFY popTickChanged)

public:
    // Shows the "idle" sprite; the blink and motion timers wait for start().
    SpriteAnimator(ExpressionStore& store, RandomSource& random, Scheduler& scheduler,
                   QObject* parent = nullptr);
    ~SpriteAnimator() override;

    // Arms the blink and motion timers. Each runs only while the resting sprite has frames for
    // it (sleeping she neither blinks nor moves), and is armed afresh when one that has them
    // comes to rest.
    void start();
    // While nobody sees her (the mascot hidden), blinks, motions and mouth frames rest, and a new
    // resting sprite is only noted; the eye mood still changes. Resuming draws the noted sprite
    // (or shows the resting one) and arms the timers again.
    void setPaused(bool paused);
    bool paused() const { return m_paused; }

    const std::optional<QImage>& image() const { return m_image; }
    EyeMood eyeMood() const { return m_eyeMood; }
    bool carrying() const { return m_carrying; }
    int popTick() const { return m_popTick; }
    ExpressionStore& store() const { return m_store; }

    // The resting sprite, under blinks, mouth frames and motions.
    std::optional<qint64> baseSpriteId() const { return m_baseSpriteId; }
    const std::optional<QImage>& baseImage() const { return m_baseImage; }

    // Set by the mascot window while a stroll runs.
    bool strolling() const { return m_strolling; }
    void setStrolling(bool value) { m_strolling = value; }
    // While she talks the mouth frames of the resting sprite play, and no delayed revert
    // replaces her pose.
    bool talking() const { return m_talking; }
    void setTalking(bool value);

    // Shows an expression (one of the fourteen names); with a delay, the resting pose returns
    // after that many seconds unless she is talking by then.
    void setExpression(const QString& name, std::optional<double> revertSeconds = std::nullopt);
    // Draws a sprite of the state's pool as the new resting sprite; a pop marks it unless it is
    // the sprite resting already (which only ends a blink or motion under way).
    void setBaseSprite(const QString& state);
    void setEyeMood(EyeMood value);

    // The carry handlers of the mascot window.
    void carryBegan();
    void carryEnded();

    // The timers' ticks; public so tests can fire one directly. Each re-arms its timer.
    void blinkTick();
    void motionTick();

signals:
    void imageChanged();
    void eyeMoodChanged();
    void carryingChanged();
    void popTickChanged();

private:
    enum class BaseChange { none, sameSprite, newSprite };
    // Draws the resting sprite without the pop; `none` while paused or without a pick.
    BaseChange changeBaseSprite(const QString& state);
    void pop();
    void setImage(std::optional<QImage> value);
    void setCarrying(bool value);
    // Arms the timers the resting sprite has frames for, keeps a running one, drops the others.
    void armIdleTimers();
    void armBlinkTimer();
    void armMotionTimer();
    void talkTick();
    void startTalkTimer();
    void showIfCurrent(int token, const QImage& frame);
    // Frames scheduled under an older token are stale and no longer shown.
    void bumpFrameToken();
    QList<QImage> framesOf(const QList<qint64>& ids) const;

    ExpressionStore& m_store;
    RandomSource& m_random;
    Scheduler& m_scheduler;

    std::optional<QImage> m_image;
    EyeMood m_eyeMood = EyeMood::normal;
    bool m_carrying = false;
    int m_popTick = 0;
    bool m_strolling = false;
    bool m_talking = false;
    bool m_started = false;
    bool m_paused = false;
    std::optional<QString> m_baseWhenResumed;
    std::optional<qint64> m_baseSpriteId;
    std::optional<QImage> m_baseImage;
    int m_talkPhase = 0;
    int m_frameToken = 0;
    std::unique_ptr<TimerHandle> m_blinkTimer;
    std::unique_ptr<TimerHandle> m_talkTimer;
    std::unique_ptr<TimerHandle> m_motionTimer;
    std::unique_ptr<TimerHandle> m_revertTimer;
};

}  // namespace kiroa
