#pragma once

#include <QWidget>

namespace kiroa {

// The two borderless, transparent, always-on-top tool windows of the mascot (no taskbar entry).
// The mascot window never takes the keyboard focus; the bubble window does, for its text field.
// Both announce their moves so the bubble can follow the mascot.
class MascotWindow final : public QWidget {
    Q_OBJECT

public:
    explicit MascotWindow(QWidget* content);

signals:
    void moved(QPoint delta);

protected:
    void moveEvent(QMoveEvent* event) override;
};

class BubbleWindow final : public QWidget {
    Q_OBJECT

public:
    explicit BubbleWindow(QWidget* content);
};

}  // namespace kiroa
