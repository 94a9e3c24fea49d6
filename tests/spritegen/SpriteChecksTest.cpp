/*
 * Checks the sprite helpers on a small painted image: an antialiased dark disc passes the halo
 * check until its edge pixels are recoloured light grey, and differenceBounds tells a change of
 * two pixels apart from the whole disc shifted by one row.
 */
#include "SpriteChecks.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace kiroa::test {
namespace {

// A disc of radius 20 centred on a 64×64 transparent canvas, with antialiasing so its rim is
// partly transparent.
QImage darkDisc() {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 30, 40));
    p.drawEllipse(QPointF(32, 32), 20, 20);
    return image;
}

TEST(SpriteChecks, HaloCheckCatchesEdgesBlendedAgainstWhite) {
    const QImage clean = darkDisc();
    // Its rim has lightness 40, below kLightFringe, so no pixel qualifies.
    EXPECT_EQ(haloPixels(clean), 0);

    // The usual fault: the edge keeps its coverage but takes its colour from a white matte.
    QImage fringed = clean.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < fringed.height(); ++y) {
        for (int x = 0; x < fringed.width(); ++x) {
            const int alpha = qAlpha(fringed.pixel(x, y));
            // Each partly covered pixel keeps its alpha but takes grey 235; at lightness 235 it is
            // more than 48 above the disc's 40.
            if (alpha > 0 && alpha < 255)
                fringed.setPixel(x, y, qRgba(235, 235, 235, alpha));
        }
    }
    EXPECT_GT(haloPixels(fringed), 20);
}

TEST(SpriteChecks, DifferenceBoundsSeparateALocalChangeFromAJump) {
    const QImage base = darkDisc();
    QImage blink = base.copy();
    blink.setPixel(30, 31, qRgba(255, 255, 255, 255));
    blink.setPixel(34, 33, qRgba(255, 255, 255, 255));
    // Two pixels at (30, 31) and (34, 33) span 5 columns and 3 rows.
    EXPECT_EQ(differenceBounds(base, blink), QRect(30, 31, 5, 3));
    EXPECT_TRUE(differenceBounds(base, base).isEmpty());

    QImage jumped(base.size(), base.format());
    jumped.fill(Qt::transparent);
    // Shifting by one row changes pixels along the whole rim, so the bounds reach roughly the
    // disc's 40-pixel height instead of a few rows.
    QPainter(&jumped).drawImage(QPoint(0, 1), base);
    EXPECT_GE(differenceBounds(base, jumped).height(), 40);
}

}  // namespace
}  // namespace kiroa::test
