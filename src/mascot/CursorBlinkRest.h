#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace kiroa {

// Text cursors blink only while someone is plausibly typing: after `rest` without a key press or
// a pointer event in the application, the cursors of every text field stay lit and nothing
// ticks; the next key or pointer event brings the blinking back. Works through the
// application's cursor flash time, which every text field follows.
class CursorBlinkRest final : public QObject {
    Q_OBJECT

public:
    explicit CursorBlinkRest(std::chrono::milliseconds rest = std::chrono::seconds(8),
                             QObject* parent = nullptr);
    ~CursorBlinkRest() override;
    Q_DISABLE_COPY_MOVE(CursorBlinkRest)

    bool resting() const { return isResting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wake();
    void rest();

    // Fires at most once per rest period; an event only notes the time (events come by the
    // hundred while the pointer moves), and the timer looks at it when it fires.
    QTimer restTimer;
    QElapsedTimer sinceActivity;
    std::chrono::milliseconds restPeriod;
    // The desktop's flash time, brought back on activity.
    int flashTime;
    bool isResting = false;
};

}  // namespace kiroa
