#pragma once

#include <QObject>

namespace kiroa {

// The island's state shared by its window controller and its view: open or a pill, whether its
// text field has the focus, whether it is on screen, and the height of the notch strip.
class IslandModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)
    Q_PROPERTY(double notchTop READ notchTop WRITE setNotchTop NOTIFY notchTopChanged)

public:
    using QObject::QObject;

    bool expanded() const { return isExpanded; }
    void setExpanded(bool value) { assign(isExpanded, value, &IslandModel::expandedChanged); }
    bool editing() const { return isEditing; }
    void setEditing(bool value) { assign(isEditing, value, &IslandModel::editingChanged); }
    bool visible() const { return isVisible; }
    void setVisible(bool value) { assign(isVisible, value, &IslandModel::visibleChanged); }
    double notchTop() const { return notch; }
    void setNotchTop(double value) { assign(notch, value, &IslandModel::notchTopChanged); }

signals:
    void expandedChanged();
    void editingChanged();
    void visibleChanged();
    void notchTopChanged();

private:
    template <typename T>
    void assign(T& field, T value, void (IslandModel::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    bool isExpanded = false;
    bool isEditing = false;
    bool isVisible = false;
    double notch = 32;
};

}  // namespace kiroa
