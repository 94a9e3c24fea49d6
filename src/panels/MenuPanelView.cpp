/*
 * Builds the menu popup's widgets from the model's contents and rebuilds all of them whenever the
 * model changes; the expanded section survives rebuilds. At most one of the two collapsible
 * sections, characters and more, is open at a time. One QVariantAnimation reveals the opening
 * section and hides the closing one by limiting their maximum heights, and each step reports the
 * new size so the owner can keep the window in place. Button clicks become commandChosen,
 * characterChosen or dreamChosen. Escape, presses outside and hiding are reported through
 * dismissRequested, pressedOutside and closed, and the arrow keys and Tab move focus in screen
 * order.
 */
#include "panels/MenuPanelView.h"

#include "mascot/BubbleParts.h"
#include "mascot/ChatBubbleView.h"
#include "panels/MenuPanelModel.h"
#include "panels/MenuPanelParts.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kiroa {

using bubbleLook::withAlpha;

namespace {

constexpr int avatarSize = 40;

// Sets the font and a stylesheet colour on the label; objectName may be empty, as it is for the
// dreams header label.
QLabel* textLabel(const QString& text, double points, QColor colour, QFont::Weight weight,
                  const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(bubbleLook::font(points, weight));
    label->setStyleSheet(bubbleLook::textStyle(colour));
    return label;
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A one-pixel line of white at 12% opacity separates the groups.
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(bubbleLook::css(QColor::fromRgbF(1, 1, 1, 0.12f))));
    return line;
}

// With zero margins and spacing, the rows' own padding and the explicit addSpacing calls decide
// every gap.
QVBoxLayout* column(QWidget* widget) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

}  // namespace

MenuPanelView::MenuPanelView(const MenuPanelModel& model, QColor accent, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      model(model),
      accent(accent),
      outer(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("menuPanel"));
    setWindowTitle(QStringLiteral("Kiroa Menu"));
    // The translucent background keeps the shadowPadding band around the plate see-through apart
    // from the painted shadow.
    setAttribute(Qt::WA_TranslucentBackground);
    // The click that closes the panel from outside is not handed on to what lies under it: a
    // second click on the tray icon only closes the panel.
    setAttribute(Qt::WA_NoMouseReplay);
    setFocusPolicy(Qt::StrongFocus);
    outer->setContentsMargins(shadowPadding, shadowPadding, shadowPadding, shadowPadding);
    // With SetFixedSize the window takes the layout's size hint each time the layout activates,
    // which reportSize relies on.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    // The animation only produces a progress from 0 to 1; toggleSection attaches what each value
    // does.
    animation.setDuration(expandMilliseconds);
    animation.setEasingCurve(QEasingCurve::OutCubic);
    animation.setStartValue(0.0);
    animation.setEndValue(1.0);

    // A model change while the panel exists rebuilds it and reports the new size. The first build
    // in the constructor reports nothing, because no one is connected yet.
    connect(&model, &MenuPanelModel::changed, this, [this] {
        rebuild();
        reportSize();
    });
    rebuild();
}

void MenuPanelView::rebuild() {
    // Stops and disconnects the running toggle before the widgets it resizes are deleted, so no
    // later animation step reaches them.
    animation.stop();
    animation.disconnect(this);
    // content is null on the first build, when delete does nothing. expanded is kept, so a rebuilt
    // panel shows the same section open.
    delete content;
    content = new QWidget(this);
    content->setObjectName(QStringLiteral("menuContent"));
    QVBoxLayout* rows = column(content);
    rows->setContentsMargins(0, 10, 0, 8);

    rows->addWidget(buildHeader(content));
    const MenuPanelModel::Contents& shown = model.contents();
    if (shown.updateVersion) {
        auto* notice = new UpdateNotice(*shown.updateVersion, accent, content);
        notice->setObjectName(QStringLiteral("menuUpdate"));
        connect(notice, &QAbstractButton::clicked, this,
                [this] { emit commandChosen(MenuCommand::openUpdate); });
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(12, 2, 12, 6);
        holder->addWidget(notice);
        rows->addLayout(holder);
    }
    rows->addWidget(divider(content));
    rows->addSpacing(4);

    // expanded is given a value whether or not the section is open, so this row always shows a
    // chevron.
    charactersRow = new MenuRow(QStringLiteral("キャラクター"), accent,
                                {.expanded = expanded == MenuSection::characters}, content);
    charactersRow->setObjectName(QStringLiteral("menuCharacters"));
    connect(charactersRow, &QAbstractButton::clicked, this,
            [this] { toggleSection(MenuSection::characters); });
    rows->addWidget(charactersRow);
    characterList = buildCharacterList(content);
    rows->addWidget(characterList);
    addCommandRow(*rows, content, QStringLiteral("チャットを開く/閉じる"), MenuCommand::toggleChat,
                  QStringLiteral("menuToggleChat"));
    if (shown.agentAvailable)
        addCommandRow(*rows, content, QStringLiteral("資料作成エージェント"),
                      MenuCommand::openAgent, QStringLiteral("menuAgent"));
    if (shown.historyAvailable)
        addCommandRow(*rows, content, QStringLiteral("チャット履歴"), MenuCommand::openHistory,
                      QStringLiteral("menuHistory"));
    if (shown.islandAvailable)
        addCommandRow(*rows, content,
                      shown.islandMode ? QStringLiteral("デスクトップ表示に戻す")
                                       : QStringLiteral("島モードに切替"),
                      MenuCommand::toggleIsland, QStringLiteral("menuIsland"));
    moreSection = buildMoreSection(content);
    rows->addWidget(moreSection);
    rows->addSpacing(4);
    rows->addWidget(divider(content));
    rows->addWidget(buildFooter(content));

    // As wide as the widest row of any section, so opening one does not change the width.
    int widest = minimumContentWidth;
    // findChildren searches the whole tree, so the rows of both sections count even while hidden.
    // The result is clamped between minimumContentWidth and maximumContentWidth.
    for (const MenuRow* row : content->findChildren<MenuRow*>())
        widest = std::max(widest, row->sizeHint().width());
    content->setFixedWidth(std::min(widest, maximumContentWidth));
    outer->addWidget(content);
    // Applies the current section state at once, with no animation.
    showSectionsAsTheyAre();
}

QWidget* MenuPanelView::buildHeader(QWidget* parent) {
    const MenuPanelModel::Contents& shown = model.contents();
    auto* header = new QWidget(parent);
    auto* layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 0, 10, 8);
    layout->setSpacing(9);

    auto* avatar = new QLabel(header);
    avatar->setObjectName(QStringLiteral("menuAvatar"));
    avatar->setFixedSize(avatarSize, avatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                              .arg(bubbleLook::css(withAlpha(accent, 0.15))));
    // The image is scaled in device pixels and then tagged with the ratio, so at ratio 2 an 80×80
    // pixmap fills the 40-point square sharply.
    if (shown.avatar && !shown.avatar->isNull()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap picture = QPixmap::fromImage(shown.avatar->scaled(
            QSize(avatarSize, avatarSize) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        picture.setDevicePixelRatio(ratio);
        avatar->setPixmap(picture);
    }
    layout->addWidget(avatar);

    // The name and status labels are created under header, and adding them to this layout moves
    // them into the column widget. That widget gets stretch 1, so it takes the space between the
    // avatar and the chip.
    auto* texts = column(new QWidget(header));
    texts->addWidget(textLabel(shown.personaName, 14, bubbleLook::primaryText(), QFont::DemiBold,
                               QStringLiteral("menuName"), header));
    texts->addWidget(textLabel(shown.statusText, 11, bubbleLook::secondaryText(), QFont::Normal,
                               QStringLiteral("menuStatus"), header));
    layout->addWidget(texts->parentWidget(), 1);

    auto* sleep = new MenuChip(
        shown.isSleeping ? Glyph::sun : Glyph::moon,
        shown.isSleeping ? QStringLiteral("おこす") : QStringLiteral("おやすみ"), accent, header);
    sleep->setObjectName(QStringLiteral("menuSleepButton"));
    // The command is fixed when the header is built. A change in the sleep state reaches the
    // model, and the rebuild makes a new chip.
    const MenuCommand command = shown.isSleeping ? MenuCommand::wake : MenuCommand::sleep;
    connect(sleep, &QAbstractButton::clicked, this,
            [this, command] { emit commandChosen(command); });
    layout->addWidget(sleep, 0, Qt::AlignVCenter);
    return header;
}

QWidget* MenuPanelView::buildCharacterList(QWidget* parent) {
    auto* list = new QWidget(parent);
    list->setObjectName(QStringLiteral("menuCharacterList"));
    QVBoxLayout* layout = column(list);
    // Each character row is indented 10, and checked is set for every one, so all names line up
    // after the check column.
    for (const CharacterRow& character : model.contents().characters) {
        auto* row = new MenuRow(character.name, accent,
                                {.checked = character.selected, .indent = 10}, list);
        row->setObjectName(QStringLiteral("menuCharacter_") + character.id);
        connect(row, &QAbstractButton::clicked, this,
                [this, id = character.id] { emit characterChosen(id); });
        layout->addWidget(row);
    }
    return list;
}

QWidget* MenuPanelView::buildMoreSection(QWidget* parent) {
    const MenuPanelModel::Contents& shown = model.contents();
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("menuMore"));
    QVBoxLayout* layout = column(section);
    layout->addWidget(divider(section));
    layout->addSpacing(4);
    // The hotkey permission row appears only while a key label is present.
    if (shown.voiceHotkeyLabel)
        addCommandRow(*layout, section,
                      QStringLiteral("音声ホットキー（") + *shown.voiceHotkeyLabel +
                          QStringLiteral("を長押し）の権限…"),
                      MenuCommand::openInputMonitoring, QStringLiteral("menuInputMonitoring"));
    // The mascot toggle is left out in island mode.
    if (!shown.islandMode)
        addCommandRow(*layout, section,
                      shown.mascotVisible ? QStringLiteral("マスコットを隠す")
                                          : QStringLiteral("マスコットを表示する"),
                      MenuCommand::toggleMascot, QStringLiteral("menuToggleMascot"));
    if (!shown.dreams.isEmpty()) {
        auto* header = new QWidget(section);
        header->setObjectName(QStringLiteral("menuDreamsHeader"));
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(12, 6, 12, 2);
        line->setSpacing(5);
        auto* moon = new QLabel(header);
        moon->setPixmap(glyphIcon(Glyph::moon, accent, 12).pixmap(12, 12));
        line->addWidget(moon);
        line->addWidget(textLabel(QStringLiteral("最近の夢"), 11, bubbleLook::secondaryText(),
                                  QFont::DemiBold, QString(), header));
        line->addStretch(1);
        layout->addWidget(header);
        for (qsizetype i = 0; i < shown.dreams.size(); ++i) {
            const DreamRow& dream = shown.dreams[i];
            // The row shows "[date] preview"; the full dream goes in the tooltip and in
            // dreamChosen.
            auto* row = new MenuRow(u'[' + dream.dateText + QStringLiteral("] ") + dream.preview,
                                    accent, {.indent = 4}, section);
            // Dream rows are named by their position in the list, not by their ids.
            row->setObjectName(QStringLiteral("menuDream_%1").arg(i));
            row->setToolTip(dream.full);
            connect(row, &QAbstractButton::clicked, this,
                    [this, full = dream.full] { emit dreamChosen(full); });
            layout->addWidget(row);
        }
    }
    addCommandRow(*layout, section, QStringLiteral("パーソナライズ設定…"),
                  MenuCommand::openPersonaSettings, QStringLiteral("menuPersonaSettings"));
    addCommandRow(*layout, section, QStringLiteral("設定フォルダを開く"),
                  MenuCommand::openConfigFolder, QStringLiteral("menuConfigFolder"));
    addCommandRow(*layout, section, QStringLiteral("会話をクリア"), MenuCommand::resetChat,
                  QStringLiteral("menuResetChat"));
    return section;
}

QWidget* MenuPanelView::buildFooter(QWidget* parent) {
    auto* footer = new QWidget(parent);
    auto* layout = new QHBoxLayout(footer);
    layout->setContentsMargins(10, 8, 10, 0);
    layout->setSpacing(6);
    auto* settings = new MenuChip(Glyph::gear, QStringLiteral("設定"), accent, footer);
    settings->setObjectName(QStringLiteral("menuSettings"));
    connect(settings, &QAbstractButton::clicked, this,
            [this] { emit commandChosen(MenuCommand::openSettings); });
    // The glyph shows the open state at build time; toggleSection switches it afterwards.
    moreToggle = new MenuChip(expanded == MenuSection::more ? Glyph::chevronUp : Glyph::ellipsis,
                              QStringLiteral("その他"), accent, footer);
    moreToggle->setObjectName(QStringLiteral("menuMoreToggle"));
    connect(moreToggle, &QAbstractButton::clicked, this,
            [this] { toggleSection(MenuSection::more); });
    auto* quit = new MenuChip(Glyph::power, QStringLiteral("終了"), accent, footer);
    quit->setObjectName(QStringLiteral("menuQuit"));
    connect(quit, &QAbstractButton::clicked, this,
            [this] { emit commandChosen(MenuCommand::quit); });
    layout->addWidget(settings);
    layout->addWidget(moreToggle);
    layout->addStretch(1);
    layout->addWidget(quit);
    return footer;
}

void MenuPanelView::addCommandRow(QVBoxLayout& layout, QWidget* parent, const QString& title,
                                  MenuCommand command, const QString& objectName) {
    // An empty Look gives the row no chevron, no check column and no indent.
    auto* row = new MenuRow(title, accent, {}, parent);
    row->setObjectName(objectName);
    connect(row, &QAbstractButton::clicked, this, [this, command] { emit commandChosen(command); });
    layout.addWidget(row);
}

// MenuSection::none maps to null, so the callers' null checks skip it.
QWidget* MenuPanelView::sectionWidget(MenuSection section) const {
    switch (section) {
        case MenuSection::characters:
            return characterList;
        case MenuSection::more:
            return moreSection;
        case MenuSection::none:
            break;
    }
    return nullptr;
}

void MenuPanelView::showSectionsAsTheyAre() {
    for (const MenuSection section : {MenuSection::characters, MenuSection::more}) {
        QWidget* widget = sectionWidget(section);
        // Removes any height limit left by an interrupted animation before visibility is set.
        widget->setMaximumHeight(QWIDGETSIZE_MAX);
        widget->setVisible(section == expanded);
    }
}

void MenuPanelView::toggleSection(MenuSection section) {
    // Pressing the open section's control closes it (opening becomes none). Pressing the other one
    // swaps them: with characters open, pressing more gives closing = characters and opening =
    // more.
    const MenuSection closing = expanded;
    const MenuSection opening = expanded == section ? MenuSection::none : section;
    expanded = opening;
    charactersRow->setExpanded(opening == MenuSection::characters);
    moreToggle->setGlyph(opening == MenuSection::more ? Glyph::chevronUp : Glyph::ellipsis);

    animation.stop();
    animation.disconnect(this);
    // Resets to the final state first, then keeps the closing section visible so it can shrink
    // instead of vanishing.
    showSectionsAsTheyAre();
    if (QWidget* closed = sectionWidget(closing))
        closed->setVisible(true);
    // These connections last until the next toggle or rebuild calls disconnect(this).
    connect(&animation, &QVariantAnimation::valueChanged, this,
            [this, opening, closing](const QVariant& value) {
                reveal(value.toDouble(), opening, closing);
            });
    // At the end the height limits are lifted, the closing section is hidden, and the final size
    // is reported.
    connect(&animation, &QVariantAnimation::finished, this, [this] {
        showSectionsAsTheyAre();
        reportSize();
    });
    // Applies progress 0 at once, so the opening section starts collapsed instead of showing at
    // full height before the first animation value arrives.
    reveal(0, opening, closing);
    animation.start();
}

void MenuPanelView::reveal(double progress, MenuSection opening, MenuSection closing) {
    if (QWidget* widget = sectionWidget(opening)) {
        widget->setVisible(true);
        // The limit follows the section's natural height; a 200-point section at progress 0.5 is
        // capped at 100.
        widget->setMaximumHeight(int(widget->sizeHint().height() * progress));
    }
    if (QWidget* widget = sectionWidget(closing))
        widget->setMaximumHeight(int(widget->sizeHint().height() * (1 - progress)));
    reportSize();
}

void MenuPanelView::reportSize() {
    // Activating the layout first makes SetFixedSize resize the window, so size() already holds
    // the new size.
    outer->activate();
    emit contentSizeChanged(size());
}

void MenuPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The plate is the window less the shadowPadding band on every side.
    const QRectF plate =
        QRectF(rect()).adjusted(shadowPadding, shadowPadding, -shadowPadding, -shadowPadding);
    painter.setPen(Qt::NoPen);
    // Five translucent rounded rectangles, each one step larger and moved down 2, overlap most
    // near the plate, so the shadow darkens towards its edge.
    for (int step = 5; step >= 1; --step) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.07f));
        painter.drawRoundedRect(plate.translated(0, 2).adjusted(-step, -step / 2.0, step, step),
                                12 + step, 12 + step);
    }
    painter.setBrush(ChatBubbleView::windowFill());
    painter.setPen(QPen(withAlpha(accent, 0.55), 1.5));
    painter.drawRoundedRect(plate, 12, 12);
}

// Escape only asks for dismissal; the owner decides whether to close. Handled keys are accepted,
// and all others go to QWidget.
void MenuPanelView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
            emit dismissRequested();
            break;
        case Qt::Key_Down:
        case Qt::Key_Tab:
            moveFocus(1);
            break;
        case Qt::Key_Up:
        case Qt::Key_Backtab:
            moveFocus(-1);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Return, Enter and Space click the focused button and do nothing when no button has
            // focus.
            if (auto* button = qobject_cast<QAbstractButton*>(focusWidget()))
                button->click();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

// Tab focus changes are routed through moveFocus as well, so they follow the same order and wrap
// around; returning true reports that focus was handled.
bool MenuPanelView::focusNextPrevChild(bool next) {
    moveFocus(next ? 1 : -1);
    return true;
}

void MenuPanelView::moveFocus(int step) {
    // Reading order: top to bottom, then left to right within a line.
    QList<QAbstractButton*> buttons;
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // Skips buttons in hidden sections and those squeezed to zero height mid-animation.
        if (button->isVisibleTo(this) && button->height() > 0)
            buttons.append(button);
    }
    if (buttons.isEmpty())
        return;
    // Buttons are ordered by their vertical centre and then by x, so the footer chips, which share
    // a line, go from left to right.
    std::ranges::sort(buttons, [this](const QWidget* a, const QWidget* b) {
        const QPoint p = a->mapTo(this, QPoint(0, 0));
        const QPoint q = b->mapTo(this, QPoint(0, 0));
        return std::pair(p.y() + a->height() / 2, p.x()) <
               std::pair(q.y() + b->height() / 2, q.x());
    });
    const qsizetype current = buttons.indexOf(qobject_cast<QAbstractButton*>(focusWidget()));
    const qsizetype count = buttons.size();
    // The index wraps both ways: with 5 buttons, current 0 and step −1, (−1 % 5 + 5) % 5 = 4, the
    // last one. Without a focused button, Down picks the first and Up the last.
    const qsizetype next =
        current < 0 ? (step > 0 ? 0 : count - 1) : ((current + step) % count + count) % count;
    buttons[next]->setFocus(Qt::TabFocusReason);
}

void MenuPanelView::mousePressEvent(QMouseEvent* event) {
    // A position outside rect() means the press landed elsewhere on the desktop; it is reported in
    // global coordinates before the base class closes the popup.
    if (!rect().contains(event->position().toPoint()))
        emit pressedOutside(event->globalPosition().toPoint(), event->button());
    // Closes the panel when the press is outside it.
    QWidget::mousePressEvent(event);
}

void MenuPanelView::hideEvent(QHideEvent* event) {
    // closed is emitted on every hide, whether it comes from dismissal, a press outside or the
    // window being hidden by its owner.
    QWidget::hideEvent(event);
    emit closed();
}

}  // namespace kiroa
