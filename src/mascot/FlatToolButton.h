#pragma once

#include <QColor>
#include <QToolButton>

namespace kiroa {

// A tool button drawn flat on the bubble's plate: a rounded plate whose colour follows the
// pointer and the press, the icon, and any text beside it, lit under the pointer when a colour
// is given for that. Painted here rather than through a style sheet, which would bring the style
// sheet engine and its rules for every widget into memory for a few buttons.
class FlatToolButton final : public QToolButton {
    Q_OBJECT

public:
    struct Look {
        QColor plate = Qt::transparent;
        QColor hoverPlate = Qt::transparent;
        QColor pressedPlate = Qt::transparent;
        QColor text{};
        QColor hoverText{};
        int padding = 2;
        double radius = 5;
    };

    explicit FlatToolButton(const Look& look, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool showsText() const;

    Look look;
};

}  // namespace kiroa
