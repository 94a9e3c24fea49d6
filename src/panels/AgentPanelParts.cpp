/*
 * Builds the parts of the agent panel: one row per log entry, whose symbol, colour, font, margins
 * and background depend on the entry's kind, and the request field, which sizes itself to its
 * wrapped text. kindSymbol and kindColour map a kind to what the row draws, and the row keeps its
 * kind so paintEvent can draw the card only for plans. The row's text is a label that caches its
 * height for each width. The request field counts its wrapped lines again on every text change and
 * resize, and turns a plain Return into the submitted signal.
 */
#include "panels/AgentPanelParts.h"

#include "panels/PanelIcons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>

#include <algorithm>

namespace kiroa {

namespace {

// Fixed colours for the tool, result, error and plan kinds; user, final and thought take theirs
// from the accent and the palette instead.
const QColor blue(0, 122, 255);
const QColor green(52, 199, 89);
const QColor orange(255, 149, 0);
const QColor purple(175, 82, 222);

// Final entries show the assistant symbol and errors the warning symbol; the return after the
// switch covers a value outside the listed kinds.
PanelSymbol kindSymbol(AgentLogEntry::Kind kind) {
    switch (kind) {
        case AgentLogEntry::Kind::user:
            return PanelSymbol::user;
        case AgentLogEntry::Kind::thought:
            return PanelSymbol::thought;
        case AgentLogEntry::Kind::tool:
            return PanelSymbol::tool;
        case AgentLogEntry::Kind::result:
            return PanelSymbol::result;
        case AgentLogEntry::Kind::final:
            return PanelSymbol::assistant;
        case AgentLogEntry::Kind::error:
            return PanelSymbol::warning;
        case AgentLogEntry::Kind::plan:
            return PanelSymbol::plan;
    }
    return PanelSymbol::thought;
}

// A wrapped text that never changes: the height for each width is worked out once, since a long
// text (a model's report of many pages) is slow to lay out and layouts ask again and again.
class FixedWrappedText final : public QLabel {
public:
    FixedWrappedText(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
    }

    // Heights are keyed by exact width, so 300 and 301 are two entries: the first request for a
    // width lays out the text through QLabel, and later requests read the hash.
    int heightForWidth(int width) const override {
        auto known = heights.constFind(width);
        if (known != heights.cend())
            return *known;
        const int height = QLabel::heightForWidth(width);
        heights.insert(width, height);
        return height;
    }

protected:
    // A new font or style changes where lines break, so every cached height is dropped; the base
    // handler still runs so the label updates itself.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            heights.clear();
        QLabel::changeEvent(event);
    }

private:
    // Mutable because the const heightForWidth fills it.
    mutable QHash<int, int> heights;
};

}  // namespace

QFont bodyRelativeFont(qreal points) {
    QFont font = QApplication::font();
    // Scales by points/13: with a 10-point desktop font, points 12 gives 10 × 12 / 13 ≈ 9.23
    // points, and 13 gives the desktop size itself.
    font.setPointSizeF(font.pointSizeF() * points / 13);
    return font;
}

// User and final share the accent; thought follows the palette's placeholder colour, so it changes
// with the theme.
QColor AgentLogRow::kindColour(AgentLogEntry::Kind kind, QColor accent, const QPalette& palette) {
    switch (kind) {
        case AgentLogEntry::Kind::user:
        case AgentLogEntry::Kind::final:
            return accent;
        case AgentLogEntry::Kind::thought:
            return palette.color(QPalette::PlaceholderText);
        case AgentLogEntry::Kind::tool:
            return blue;
        case AgentLogEntry::Kind::result:
            return green;
        case AgentLogEntry::Kind::error:
            return orange;
        case AgentLogEntry::Kind::plan:
            return purple;
    }
    return accent;
}

QString AgentLogRow::kindName(AgentLogEntry::Kind kind) {
    switch (kind) {
        case AgentLogEntry::Kind::user:
            return QStringLiteral("user");
        case AgentLogEntry::Kind::thought:
            return QStringLiteral("thought");
        case AgentLogEntry::Kind::tool:
            return QStringLiteral("tool");
        case AgentLogEntry::Kind::result:
            return QStringLiteral("result");
        case AgentLogEntry::Kind::final:
            return QStringLiteral("final");
        case AgentLogEntry::Kind::error:
            return QStringLiteral("error");
        case AgentLogEntry::Kind::plan:
            return QStringLiteral("plan");
    }
    return {};
}

AgentLogRow::AgentLogRow(const AgentLogEntry& entry, QColor accent, QWidget* parent)
    : QFrame(parent), kind(entry.kind) {
    setObjectName(QStringLiteral("logRow"));
    setProperty("kind", kindName(kind));
    auto* row = new QHBoxLayout(this);
    // Only plan rows get 8-pixel margins, which keep their content inside the rounded card drawn
    // in paintEvent; the other rows sit flush.
    const int padding = kind == AgentLogEntry::Kind::plan ? 8 : 0;
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(6);

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("logIcon"));
    icon->setProperty("symbol", static_cast<int>(kindSymbol(kind)));
    icon->setFixedWidth(16);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The symbol is tinted at size 11 for the widget's device pixel ratio, so it stays sharp on
    // dense screens.
    icon->setPixmap(tintedSymbol(kindSymbol(kind), kindColour(kind, accent, palette()), 11,
                                 devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);

    // The caching label keeps repeated layout queries cheap for long entries.
    auto* text = new FixedWrappedText(entry.text, this);
    text->setObjectName(QStringLiteral("logText"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // User and final text is Medium weight; final is at body size 13, every other kind at 12.
    const bool strong = kind == AgentLogEntry::Kind::user || kind == AgentLogEntry::Kind::final;
    QFont font = bodyRelativeFont(kind == AgentLogEntry::Kind::final ? 13 : 12);
    font.setWeight(strong ? QFont::Medium : QFont::Normal);
    text->setFont(font);
    // Thoughts are dimmed in the same placeholder colour as their symbol.
    if (kind == AgentLogEntry::Kind::thought) {
        text->setForegroundRole(QPalette::PlaceholderText);
    }
    row->addWidget(text, 1);
}

void AgentLogRow::paintEvent(QPaintEvent* event) {
    if (kind == AgentLogEntry::Kind::plan) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = purple;
        fill.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // Purple at 8% opacity with a radius of 8, drawn before the frame so the frame paints on
        // top of the card.
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    QFrame::paintEvent(event);
}

TaskInput::TaskInput(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("taskInput"));
    setPlaceholderText(QStringLiteral("作ってほしい資料を入力（例: 競合調査メモをMarkdownで）"));
    // Tab moves focus instead of inserting a tab character.
    setTabChangesFocus(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Connected before the first fitHeight, so every later edit resizes the field.
    connect(this, &QPlainTextEdit::textChanged, this, &TaskInput::fitHeight);
    fitHeight();
}

void TaskInput::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Return or keypad Enter without Shift emits submitted and swallows the key, so no newline is
    // added; with Shift the base class inserts the line break.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit submitted();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TaskInput::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // A new width rewraps the text, so the line count is taken again after the base class has
    // resized.
    fitHeight();
}

void TaskInput::fitHeight() {
    // Wrapped lines count: the layout of each block knows how many it has.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    setVerticalScrollBarPolicy(lines > 4 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    lines = std::clamp(lines, 1, 4);
    // Example: line spacing 17, three lines, document margin 4 and frame width 1 give 51 + 8 + 2 =
    // 61 pixels.
    const int height = fontMetrics().lineSpacing() * lines +
                       2 * static_cast<int>(document()->documentMargin()) + 2 * frameWidth();
    // A changed height triggers resizeEvent, whose fitHeight call then finds the height equal and
    // stops there.
    if (this->height() != height)
        setFixedHeight(height);
}

}  // namespace kiroa
