#pragma once

#include "mascot/Glyphs.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

class QLabel;

namespace kiroa {

// The bubble's dark look: text colours on the plate and the fonts at their point sizes.
namespace bubbleLook {
QColor primaryText();
QColor secondaryText();
QColor tertiaryText();
QFont font(double pointSize, QFont::Weight weight = QFont::Normal);
// `colour` with its opacity replaced.
QColor withAlpha(QColor colour, double alpha);
// "rgba(r, g, b, a)" for style sheets.
QString css(const QColor& colour);
// A style sheet for text in `colour` on the plate.
QString textStyle(const QColor& colour);
// Text of `widget` and its children in `colour`, through the palette.
void setTextColour(QWidget* widget, const QColor& colour);
}  // namespace bubbleLook

// A wrapped line of secondary text, as the greeting and the status lines show.
QLabel* makeStatusLabel(const QString& text, const QString& objectName, QWidget* parent = nullptr);

// A small turning arc, the bubble's progress spinner; it turns only while shown.
class Spinner final : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(QColor colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor colour;
    QTimer turn;
    int angle = 0;
};

// "考え中", or "作業中" once busy, with three dots lit one after another every 0.4 s while
// shown.
class WorkingIndicator final : public QWidget {
    Q_OBJECT

public:
    explicit WorkingIndicator(QColor accent, QWidget* parent = nullptr);
    void setBusy(bool busy);
    int phase() const { return dotPhase; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    class Dots;
    QTimer tick;
    int dotPhase = 0;
    Dots* dots;
    QLabel* label;
};

// One answer to a question the mascot put; lit in the accent colour under the pointer.
class ChoiceRow final : public QAbstractButton {
    Q_OBJECT

public:
    ChoiceRow(const QString& text, QColor accent, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor accent;
    bool hovering = false;
};

// The link to a file the mascot made: "▶ name を開く" in a rounded outline.
class ArtifactChip final : public QAbstractButton {
    Q_OBJECT

public:
    ArtifactChip(const QString& fileName, QColor accent, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent;
};

// A borderless icon button tinted in the accent colour, on a faint plate under the pointer.
QToolButton* makeIconButton(Glyph glyph, const QColor& accent, const QString& help,
                            const QString& objectName, QWidget* parent);

// The bubble's text field: grows from one to four lines; Return submits, Shift+Return breaks
// the line.
class BubbleInputField final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit BubbleInputField(QWidget* parent = nullptr);

signals:
    void submitted(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitHeight();
};

}  // namespace kiroa
