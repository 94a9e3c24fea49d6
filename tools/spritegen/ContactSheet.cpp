/*
 * Lays out a SheetCell list as one image: a title band, the base-pose previews twice (on a light
 * panel, then a dark one), then a grid of every thumbnail with its label. contactSheet measures
 * the grids from the first cell's image sizes and sizes the whole image from them. It then paints
 * each section through drawGrid, moving down by that grid's height plus a margin each time.
 */
#include "ContactSheet.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace kiroa::spritegen {

namespace {

constexpr int kMargin = 24;
constexpr int kLabel = 24;
constexpr int kGap = 8;
constexpr int kPreviewColumns = 11;
constexpr int kThumbnailColumns = 13;

const QColor kLight(0xf0, 0xf0, 0xf0);
const QColor kDark(0x20, 0x20, 0x20);

// Column count and cell size of one section; each row also holds a kLabel-high caption and a kGap
// of spacing.
struct Grid {
    int columns;
    QSize cell;
    // Rounds up; for example 25 cells in 11 columns give (25 + 10) / 11 = 3 rows.
    int rows(qsizetype count) const { return static_cast<int>((count + columns - 1) / columns); }
    int height(qsizetype count) const { return rows(count) * (cell.height() + kLabel + kGap); }
    int width() const { return columns * (cell.width() + kGap); }
};

void drawGrid(QPainter& p, int top, const Grid& grid, const QList<const SheetCell*>& cells,
              bool previews, const QColor& background, const QColor& text) {
    // The panel starts kGap above and to the left of the first cell, so the cells sit inside it
    // with a border.
    p.fillRect(QRect(kMargin - kGap, top - kGap, grid.width() + kGap, grid.height(cells.size())),
               background);
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const int column = static_cast<int>(i % grid.columns);
        const int row = static_cast<int>(i / grid.columns);
        const QPoint at(kMargin + column * (grid.cell.width() + kGap),
                        top + row * (grid.cell.height() + kLabel + kGap));
        const QImage& image = previews ? cells[i]->preview : cells[i]->thumbnail;
        // Centres an image narrower than the cell horizontally; its caption goes in the kLabel
        // strip below.
        p.drawImage(at + QPoint((grid.cell.width() - image.width()) / 2, 0), image);
        p.setPen(text);
        p.drawText(QRect(at + QPoint(0, grid.cell.height()), QSize(grid.cell.width(), kLabel)),
                   Qt::AlignCenter, cells[i]->label);
    }
}

}  // namespace

QImage contactSheet(const QString& title, const QList<SheetCell>& cells) {
    QList<const SheetCell*> bases;
    QList<const SheetCell*> all;
    for (const SheetCell& cell : cells) {
        all.append(&cell);
        if (cell.basePose)
            bases.append(&cell);
    }
    // Every cell is assumed to share the first cell's sizes; an empty list gets a 1 by 1 cell
    // instead.
    const QSize previewSize = cells.isEmpty() ? QSize(1, 1) : cells.first().preview.size();
    const QSize thumbSize = cells.isEmpty() ? QSize(1, 1) : cells.first().thumbnail.size();
    // The first cell has no preview when it is not a base pose, so a 175 by 200 cell is used then.
    const Grid previews{kPreviewColumns, previewSize.isEmpty() ? QSize(175, 200) : previewSize};
    const Grid thumbs{kThumbnailColumns, thumbSize};
    const int heading = 48;
    const int width = 2 * kMargin + std::max(previews.width(), thumbs.width());
    // Covers the heading, both preview panels each followed by a margin, the thumbnail panel and
    // two more margins.
    const int height = heading + 2 * (previews.height(bases.size()) + kMargin) +
                       thumbs.height(all.size()) + 2 * kMargin;

    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0xfa, 0xfa, 0xfa));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(15);
    p.setFont(font);
    QFont bold = font;
    bold.setPixelSize(24);
    bold.setBold(true);
    // Only the title uses the larger bold font; the labels use the 15 px font, restored
    // afterwards.
    p.setFont(bold);
    p.setPen(QColor(40, 40, 40));
    p.drawText(QRect(kMargin, 0, width, heading), Qt::AlignVCenter, title);
    p.setFont(font);

    int top = heading + kGap;
    drawGrid(p, top, previews, bases, true, kLight, QColor(40, 40, 40));
    top += previews.height(bases.size()) + kMargin;
    drawGrid(p, top, previews, bases, true, kDark, QColor(230, 230, 230));
    top += previews.height(bases.size()) + kMargin;
    drawGrid(p, top, thumbs, all, false, QColor(0xe4, 0xe4, 0xea), QColor(40, 40, 40));
    p.end();
    return sheet;
}

}  // namespace kiroa::spritegen
