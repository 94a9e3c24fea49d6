#pragma once

#include <QColor>
#include <QProxyStyle>

namespace kiroa {

// A vertical scroll bar as a thin rounded handle on nothing: no arrows and no groove. Set on the
// scroll bar alone; painted here rather than through a style sheet, which would bring the style
// sheet engine and its rules for every widget into memory.
class ThinScrollBarStyle final : public QProxyStyle {
    Q_OBJECT

public:
    ThinScrollBarStyle(int width, int minimumHandle, QColor handle, double radius);

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;

private:
    int width;
    int minimumHandle;
    QColor handle;
    double radius;
};

}  // namespace kiroa
