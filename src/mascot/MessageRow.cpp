/*
 * Builds one chat row: a selectable rich-text label with the message HTML-escaped, and, when the
 * message names a file, a row with a chip that opens the file and a button that shows it in the
 * file manager. User lines are smaller secondary text after a name and a dimmed separator;
 * assistant lines are larger primary text with looser line height.
 */
#include "mascot/MessageRow.h"

#include "agent/ArtifactKind.h"
#include "mascot/BubbleParts.h"
#include "mascot/ChatBubbleView.h"
#include "mascot/FlatToolButton.h"
#include "platform/FileRevealer.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>

namespace kiroa {

namespace {

using namespace bubbleLook;

QString escaped(const QString& text) {
    // Escaping comes first, so the <br> tags put in afterwards are kept as markup.
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// Rich text takes opaque colours: the translucent text colour as it shows on the plate.
QString span(const QColor& colour, const QString& html) {
    const QColor fill = ChatBubbleView::windowFill();
    const double a = colour.alphaF();
    // Each channel is blended over the plate's fill by the colour's alpha; the fill's own alpha is
    // not used. A channel of 1.0 at alpha 0.6 over a fill channel of 0.2 shows 0.6 × 1.0 + 0.4 ×
    // 0.2 = 0.68.
    const QColor shown = QColor::fromRgbF(float(colour.redF() * a + fill.redF() * (1 - a)),
                                          float(colour.greenF() * a + fill.greenF() * (1 - a)),
                                          float(colour.blueF() * a + fill.blueF() * (1 - a)));
    return QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(shown.name(), html);
}

}  // namespace

MessageRow::MessageRow(const ChatMessage& message, QColor accent, FileRevealer& revealer,
                       QWidget* parent)
    : QWidget(parent), shown(message) {
    setObjectName(QStringLiteral("messageRow"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::RichText);
    if (message.role == ChatMessage::Role::user) {
        label->setObjectName(QStringLiteral("userMessage"));
        label->setFont(bubbleLook::font(11.5));
        label->setText(span(secondaryText(), QStringLiteral("あなた")) +
                       span(tertiaryText(), QStringLiteral("｜")) +
                       span(secondaryText(), escaped(message.text)));
    } else {
        label->setObjectName(QStringLiteral("assistantMessage"));
        label->setFont(bubbleLook::font(13));
        label->setText(QStringLiteral("<div style=\"line-height: 125%;\">%1</div>")
                           .arg(span(primaryText(), escaped(message.text))));
    }
    setTextColour(label, primaryText());
    column->addWidget(label);
    // Only messages that name a file get the block.
    if (message.artifactPath)
        column->addWidget(artifactBlock(*message.artifactPath, accent, revealer));
}

QWidget* MessageRow::artifactBlock(const QString& path, QColor accent, FileRevealer& revealer) {
    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("artifactBlock"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(8);
    auto* chip = new ArtifactChip(QFileInfo(path).fileName(), accent, block);
    // Only the tooltip depends on the kind; a click opens every kind the same way.
    switch (artifactKind(path)) {
        case ArtifactKind::webPage:
            chip->setToolTip(QStringLiteral("ブラウザで開く"));
            break;
        case ArtifactKind::image:
            chip->setToolTip(QStringLiteral("プレビューで開く"));
            break;
        case ArtifactKind::other:
            chip->setToolTip(QStringLiteral("開く"));
            break;
    }
    connect(chip, &ArtifactChip::clicked, this,
            [&revealer, path] { revealer.open(QUrl::fromLocalFile(path)); });
    // The chip takes the stretch, ahead of the reveal button and the trailing stretch.
    row->addWidget(chip, 1);
    auto* reveal = new FlatToolButton(
        {.text = secondaryText(), .hoverText = primaryText(), .padding = 0}, block);
    reveal->setObjectName(QStringLiteral("revealButton"));
    reveal->setText(QStringLiteral("ファイルマネージャで表示"));
    reveal->setIcon(glyphIcon(Glyph::folder, secondaryText(), 12));
    reveal->setIconSize(QSize(12, 12));
    reveal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    reveal->setFont(bubbleLook::font(11));
    reveal->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it was.
    reveal->setFocusPolicy(Qt::NoFocus);
    connect(reveal, &QToolButton::clicked, this, [&revealer, path] { revealer.reveal(path); });
    row->addWidget(reveal);
    row->addStretch();
    return block;
}

}  // namespace kiroa
