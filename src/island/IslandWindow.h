#pragma once

#include <QWidget>

namespace kiroa {

// The island's borderless, transparent, always-on-top tool window. It shows without taking the
// keyboard and takes it only when activated on purpose (its text field clicked, or the
// application asking). It reports the pointer entering and leaving it as a whole, children
// included.
class IslandWindow final : public QWidget {
    Q_OBJECT

public:
    explicit IslandWindow(QWidget* content);

signals:
    void entered();
    void left();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

}  // namespace kiroa
