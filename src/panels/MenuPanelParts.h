#pragma once

#include "mascot/Glyphs.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>

#include <optional>

namespace kiroa {

// A full-width row of the menu panel: a title in 13-point type, an optional chevron or check
// mark, lit while the pointer is over it.
class MenuRow final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        // Whether the row has a chevron, and which way it points.
        std::optional<bool> expanded{};
        // Set for the character list's rows: the check mark of the running character.
        std::optional<bool> checked{};
        // Sub-rows sit further in.
        int indent = 0;
    };

    MenuRow(const QString& title, QColor accent, Look look, QWidget* parent = nullptr);
    // Turns the chevron.
    void setExpanded(bool expanded);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent;
    Look look;
};

// A small rounded button of the header and the footer: a glyph and a short title.
class MenuChip final : public QAbstractButton {
    Q_OBJECT

public:
    MenuChip(Glyph glyph, const QString& title, QColor accent, QWidget* parent = nullptr);
    void setGlyph(Glyph glyph);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph glyph;
    QColor accent;
};

// "新しいバージョン v… をダウンロード" on an accent-tinted rounded plate.
class UpdateNotice final : public QAbstractButton {
    Q_OBJECT

public:
    UpdateNotice(const QString& version, QColor accent, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent;
};

}  // namespace kiroa
