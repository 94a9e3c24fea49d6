/*
 * The setters store a new value and emit their change signal only when the value differs, so
 * setting the same value again stays silent.
 */
#include "mascot/BubbleViewState.h"

namespace kiroa {

void BubbleViewState::setVisible(bool value) {
    if (shown == value)
        return;
    shown = value;
    emit visibleChanged();
}

void BubbleViewState::setExpanded(bool value) {
    if (large == value)
        return;
    large = value;
    emit expandedChanged();
}

void BubbleViewState::setBelowMascot(bool value) {
    if (below == value)
        return;
    below = value;
    emit belowMascotChanged();
}

}  // namespace kiroa
