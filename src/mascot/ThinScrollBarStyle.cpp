/*
 * Proxy style that replaces a vertical scroll bar's metrics, layout and painting, and passes every
 * other control, including horizontal bars, to the base style. pixelMetric sets the bar's
 * thickness and the shortest handle allowed. subControlRect lays out the handle and the page areas
 * above and below it, with no arrow buttons. drawComplexControl paints only a rounded handle,
 * taken from that same rectangle, so clicks and painting agree.
 */
#include "mascot/ThinScrollBarStyle.h"

#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>

namespace kiroa {

ThinScrollBarStyle::ThinScrollBarStyle(int width, int minimumHandle, QColor handle, double radius)
    : width(width), minimumHandle(minimumHandle), handle(handle), radius(radius) {}

int ThinScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                    const QWidget* widget) const {
    switch (metric) {
        case PM_ScrollBarExtent:
            return width;
        case PM_ScrollBarSliderMin:
            return minimumHandle;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect ThinScrollBarStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                         SubControl subControl, const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    // Anything other than a vertical scroll bar with slider options keeps the base style's layout.
    if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical)
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const QRect track = bar->rect;
    const int range = bar->maximum - bar->minimum;
    // Handle length is the visible share of the track, pageStep / (range + pageStep) of its
    // height: a 200-pixel track with range 300 and pageStep 100 gives 50. The result is clamped
    // between the minimum (or the whole track, if that is shorter) and the track. qint64 keeps the
    // product from overflowing, and an empty range fills the track.
    const int length =
        range > 0
            ? std::clamp(int(qint64(bar->pageStep) * track.height() / (range + bar->pageStep)),
                         std::min(minimumHandle, track.height()), track.height())
            : track.height();
    // The position maps into the track's free space, its height minus the handle, so the handle
    // never runs past either end.
    const int top =
        track.top() + sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              track.height() - length, bar->upsideDown);
    switch (subControl) {
        case SC_ScrollBarSlider:
            return {track.left(), top, track.width(), length};
        case SC_ScrollBarSubPage:
            return {track.left(), track.top(), track.width(), top - track.top()};
        case SC_ScrollBarAddPage:
            // QRect's bottom is inclusive, hence the +1 to reach the track's end.
            return {track.left(), top + length, track.width(), track.bottom() + 1 - top - length};
        case SC_ScrollBarGroove:
            return track;
        default:
            // Arrow buttons and other parts get an empty rectangle, so they take no space and
            // receive no clicks.
            return {};
    }
}

void ThinScrollBarStyle::drawComplexControl(ComplexControl control,
                                            const QStyleOptionComplex* option, QPainter* painter,
                                            const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar || bar->orientation != Qt::Vertical) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Nothing to scroll, so nothing is drawn, not even a handle.
    if (bar->maximum <= bar->minimum)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(handle);
    painter->drawRoundedRect(QRectF(subControlRect(control, option, SC_ScrollBarSlider, widget)),
                             radius, radius);
    painter->restore();
}

}  // namespace kiroa
