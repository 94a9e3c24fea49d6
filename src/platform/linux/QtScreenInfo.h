#pragma once

#include "platform/ScreenInfo.h"

namespace kiroa {

// The screens Qt knows (QGuiApplication::screens), read afresh on every call so that attached
// and detached monitors count at once.
class QtScreenInfo final : public ScreenInfo {
public:
    std::optional<ScreenGeometry> screenAt(const QPointF& point) const override;
    std::optional<ScreenGeometry> primaryScreen() const override;
    QList<ScreenGeometry> allScreens() const override;
};

}  // namespace kiroa
