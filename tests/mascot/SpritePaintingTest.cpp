/*
 * Checks the SpritePainting helpers against plain QPainter draws on 200×200 logical canvases at
 * device pixel ratios of 1, 1.5 and 2. The first test requires drawTransformedSprite, which paints
 * in bands, to match one smooth transformed draw pixel for pixel, for standing, popped and carried
 * placements. The second requires drawSprite with mirroring to equal drawing the horizontally
 * flipped image without it. Comparing against a blank canvas and against the unmirrored draw keeps
 * either test from passing when nothing, or the wrong thing, is drawn.
 */
#include "mascot/MascotGeometry.h"
#include "mascot/SpritePainting.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace kiroa {
namespace {

// A sprite with soft edges and colour in every row, so that any seam between bands would show.
QImage sprite(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            // Alpha depends on both x and y, so every row has partial transparency; colours are
            // premultiplied because the image format stores premultiplied pixels.
            const int alpha = (x * 7 + y * 3) % 256;
            image.setPixel(x, y, qPremultiply(qRgba((x * 13) % 256, (y * 5) % 256, 90, alpha)));
        }
    }
    return image;
}

QImage canvas(double ratio) {
    // At ratio 2 the canvas is 400×400 pixels but still 200×200 in logical coordinates, which is
    // what the placements use.
    QImage image(QSize(200, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

TEST(SpritePainting, BandsDrawExactlyWhatOneTransformedDrawDoes) {
    const QSizeF view(200, 200);
    const struct {
        const char* name;
        SpritePlacement placement;
        double ratio;
    } cases[] = {
        {"pop at its largest", standingSprite(QSizeF(175, 200), view, 1.16), 1},
        {"pop at its smallest", standingSprite(QSizeF(175, 200), view, 0.88), 1},
        {"pop on a doubled screen", standingSprite(QSizeF(175, 200), view, 1.07), 2},
        {"carried and swaying", carriedSprite(QSizeF(175, 200), view, 11.5), 1},
    };
    for (const auto& c : cases) {
        // The sprite is the target size in device pixels, at least 1×1, so even a tiny target
        // yields an image.
        const QImage picture =
            sprite((c.placement.target.size() * c.ratio).toSize().expandedTo(QSize(1, 1)));
        QImage once = canvas(c.ratio);
        {
            QPainter painter(&once);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.setTransform(c.placement.transform);
            painter.drawImage(c.placement.target, picture);
        }
        QImage banded = canvas(c.ratio);
        {
            QPainter painter(&banded);
            drawTransformedSprite(painter, c.placement.transform, c.placement.target, picture);
        }
        EXPECT_EQ(banded, once) << c.name;
        // Comparing with a blank canvas guards against both ways drawing nothing and still
        // matching.
        EXPECT_NE(banded, canvas(c.ratio)) << c.name << ": something was drawn";
    }
}

TEST(SpritePainting, AMirroredDrawGivesThePixelsOfTheMirroredImageDrawn) {
    const QSizeF view(200, 200);
    const auto standing = [&](double ratio, double pop) {
        // Standing sprites take their pixel size from standingSpritePixels for the ratio; carried
        // ones take target size times ratio.
        const QSize pixels = standingSpritePixels(view, ratio);
        return std::pair(standingSprite(QSizeF(pixels), view, pop), pixels);
    };
    const auto carried = [&](double ratio, double sway) {
        const SpritePlacement placement = carriedSprite(QSizeF(175, 200), view, sway);
        return std::pair(placement, (placement.target.size() * ratio).toSize());
    };
    const struct {
        const char* name;
        std::pair<SpritePlacement, QSize> placed;
        double ratio;
    } cases[] = {
        {"standing", standing(1, 1), 1},
        {"standing on a doubled screen", standing(2, 1), 2},
        {"standing on a screen at one and a half", standing(1.5, 1), 1.5},
        {"pop", standing(1, 1.12), 1},
        {"pop on a doubled screen", standing(2, 0.9), 2},
        {"carried and swaying", carried(1, -9.5), 1},
        {"carried on a doubled screen", carried(2, 14), 2},
    };
    for (const auto& c : cases) {
        const auto& [placement, pixels] = c.placed;
        const QImage picture = sprite(pixels);
        const auto draw = [&](const QImage& image, bool mirrored) {
            QImage drawn = canvas(c.ratio);
            {
                QPainter painter(&drawn);
                drawSprite(painter, placement, image, mirrored);
            }
            return drawn;
        };
        const QImage flipped = draw(picture, true);
        // mirrored(true, false) flips horizontally only.
        EXPECT_EQ(flipped, draw(picture.mirrored(true, false), false)) << c.name;
        // The sprite's colours and alpha are not left-right symmetric, so a mirrored draw has to
        // differ from a plain one.
        EXPECT_NE(flipped, draw(picture, false)) << c.name << ": the picture is not symmetric";
    }
}

}  // namespace
}  // namespace kiroa
