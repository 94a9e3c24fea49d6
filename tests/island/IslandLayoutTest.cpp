/*
 * Table-driven checks of islandLayout, which turns an optional screen and optional notch into the
 * island's collapsed and expanded frames, hung from the screen's top edge and centred on the notch
 * or the screen.
 */
#include "island/IslandLayout.h"

#include <gtest/gtest.h>

namespace kiroa {
namespace {

TEST(IslandLayout, SizesAndCentresTheIslandForTheScreenAndItsNotch) {
    struct Case {
        const char* name;
        std::optional<QRectF> screen;
        std::optional<ScreenNotch> notch;
        QRectF collapsed;
        QRectF expanded;
    };
    // A 1512-point screen whose 200-point notch sits between x 656 and 856.
    const ScreenNotch notch{38, QRectF(0, 0, 656, 38), QRectF(856, 0, 656, 38)};
    const QRectF notched(0, 0, 1512, 982);
    // Without a usable notch the island is 220 × 56 collapsed and 360 × 228 open. A notch of inset
    // 38 adds 38 − 32 = 6 points of height (62 and 234) and widens the collapsed pill to 240. The
    // off-centre notch spans 500…700, so it centres on 600. The wide notch spans 556…956, 400
    // points, so both frames become 440 wide. The second screen centres on 1920 + 640 = 2560 at
    // its own top, y 200.
    const Case cases[] = {
        {"no notch", QRectF(0, 0, 1920, 1080), std::nullopt, QRectF(850, 0, 220, 56),
         QRectF(780, 0, 360, 228)},
        {"notch", notched, notch, QRectF(756 - 120, 0, 240, 62), QRectF(756 - 180, 0, 360, 234)},
        // The notch need not sit in the middle of the screen: the island centres on the notch.
        {"notch off centre", notched,
         ScreenNotch{38, QRectF(0, 0, 500, 38), QRectF(700, 0, 812, 38)},
         QRectF(600 - 120, 0, 240, 62), QRectF(600 - 180, 0, 360, 234)},
        // A notch wider than the open island widens it too.
        {"wide notch", notched, ScreenNotch{38, QRectF(0, 0, 556, 38), QRectF(956, 0, 556, 38)},
         QRectF(756 - 220, 0, 440, 62), QRectF(756 - 220, 0, 440, 234)},
        {"no top inset", notched, ScreenNotch{0, notch.leftArea, notch.rightArea},
         QRectF(756 - 110, 0, 220, 56), QRectF(756 - 180, 0, 360, 228)},
        {"one side area missing", notched, ScreenNotch{38, notch.leftArea, QRectF()},
         QRectF(756 - 110, 0, 220, 56), QRectF(756 - 180, 0, 360, 228)},
        {"second screen below and right", QRectF(1920, 200, 1280, 800), std::nullopt,
         QRectF(2560 - 110, 200, 220, 56), QRectF(2560 - 180, 200, 360, 228)},
        {"no screen", std::nullopt, std::nullopt, QRectF(720 - 110, 0, 220, 56),
         QRectF(720 - 180, 0, 360, 228)},
    };
    for (const Case& c : cases) {
        const IslandLayout layout = islandLayout(c.screen, c.notch);
        EXPECT_EQ(layout.frame(false), c.collapsed) << c.name;
        EXPECT_EQ(layout.frame(true), c.expanded) << c.name;
    }
    EXPECT_EQ(islandLayout(notched, notch).notchTop, 38);
    // Without a notch the default notchTop is 32, the base the notch heights above are measured
    // from.
    EXPECT_EQ(islandLayout(notched, std::nullopt).notchTop, 32);
}

}  // namespace
}  // namespace kiroa
