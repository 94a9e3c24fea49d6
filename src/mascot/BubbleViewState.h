#pragma once

#include <QObject>

namespace kiroa {

// How the chat bubble is shown: open or closed, small or expanded, and whether it hangs above
// the mascot or (near the top of the screen) below her. The window controller owns it; the
// bubble's view reads and changes it.
class BubbleViewState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool belowMascot READ belowMascot WRITE setBelowMascot NOTIFY belowMascotChanged)

public:
    using QObject::QObject;

    bool visible() const { return shown; }
    void setVisible(bool value);
    bool expanded() const { return large; }
    void setExpanded(bool value);
    bool belowMascot() const { return below; }
    void setBelowMascot(bool value);

signals:
    void visibleChanged();
    void expandedChanged();
    void belowMascotChanged();

private:
    bool shown = false;
    bool large = false;
    bool below = false;
};

}  // namespace kiroa
