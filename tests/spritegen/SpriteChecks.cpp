/*
 * Pixel checks for rendered sprites: the box that bounds the differences between two frames, a
 * count of light fringe pixels around a figure, and tests for any non-transparent pixel in a row
 * or column. The helpers are independent and share only the constants and lightness().
 */
#include "SpriteChecks.h"

#include <QColor>

#include <algorithm>

namespace kiroa::test {

namespace {

// A neighbour counts as opaque from alpha 250 upward.
constexpr int kOpaque = 250;
constexpr int kHaloMargin = 48;  // lightness steps on 0…255
// Only a light fringe shows as a halo on a dark desktop.
constexpr int kLightFringe = 160;

// Lightness of the colour itself (not premultiplied), 0…255.
int lightness(QRgb plain) {
    // Weighted sum of the channels: white gives 255, and the colour (60, 30, 40) gives 40110/1000
    // = 40.
    return (qRed(plain) * 299 + qGreen(plain) * 587 + qBlue(plain) * 114) / 1000;
}

}  // namespace

QRect differenceBounds(const QImage& a, const QImage& b) {
    // Both images are converted to one premultiplied format, so identical visible pixels compare
    // equal whatever format each was stored in.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QRect bounds;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            if (l[x] != r[x])
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

int haloPixels(const QImage& source) {
    // Converts to straight alpha, so lightness() sees a pixel's own colour rather than one
    // darkened by its coverage.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int alpha = qAlpha(pixel);
            // Only partly covered pixels (alpha 16 to 200) that are light (160 or more) can form a
            // halo.
            if (alpha < 16 || alpha > 200 || lightness(pixel) < kLightFringe)
                continue;
            int brightestOpaque = -1;
            // Searches a 5×5 window for the lightest opaque neighbour.
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (!image.valid(nx, ny))
                        continue;
                    const QRgb near = image.pixel(nx, ny);
                    if (qAlpha(near) >= kOpaque)
                        brightestOpaque = std::max(brightestOpaque, lightness(near));
                }
            }
            // A pixel with no opaque neighbour is never counted. A fringe of lightness 235 beside
            // an opaque edge of 40 counts, since 235 > 40 + 48.
            if (brightestOpaque >= 0 && lightness(pixel) > brightestOpaque + kHaloMargin)
                ++count;
        }
    }
    return count;
}

bool rowHasInk(const QImage& image, int y) {
    for (int x = 0; x < image.width(); ++x) {
        // Any alpha above zero counts as ink; y must be a valid row.
        if (qAlpha(image.pixel(x, y)) != 0)
            return true;
    }
    return false;
}

bool columnHasInk(const QImage& image, int x) {
    for (int y = 0; y < image.height(); ++y) {
        if (qAlpha(image.pixel(x, y)) != 0)
            return true;
    }
    return false;
}

}  // namespace kiroa::test
