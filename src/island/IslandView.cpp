/*
 * Builds the island widget: pixel eyes shown as the collapsed pill, and an expanded panel with a
 * header, a stacked reply area, a voice hint line and an input row. It follows IslandModel for
 * open state and notch height, Conversation and VoiceInput for which reply page shows, and
 * SpriteAnimator for the eyes' mood. User actions leave as signals such as sendRequested rather
 * than being carried out here. placeContent positions both parts from the notch height and the
 * expanded size the controller sets.
 */
#include "island/IslandView.h"

#include "conversation/Conversation.h"
#include "island/IslandModel.h"
#include "mascot/BubbleParts.h"
#include "mascot/MicButton.h"
#include "mascot/PixelEyesView.h"
#include "persona/MascotCharacter.h"
#include "sprites/SpriteAnimator.h"
#include "support/Scheduler.h"
#include "voice/VoiceInput.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kiroa {

namespace {

using namespace bubbleLook;

// The pages of the reply area, in the order they are added.
enum ReplyPage { thinkingPage, recordingPage, transcribingPage, replyPage, hintPage };

const QString replyHintText = QStringLiteral("話しかけてね🌸 マイクや📄も使えるよ");
const QString voiceFailureText = QStringLiteral("聞き取れなかった…もう一回試してみて🌸");

// Fades `widget` in over 0.26 s; the effect goes once the fade is done, so the widget draws
// directly again.
void fadeIn(QWidget* widget) {
    // The animation is parented to the effect, so when setGraphicsEffect(nullptr) deletes the
    // effect, the animation goes with it.
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0);
    widget->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", effect);
    fade->setEndValue(1.0);
    fade->setDuration(260);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // With widget as the context, the callback is dropped if the widget is destroyed before the
    // fade ends.
    QObject::connect(fade, &QPropertyAnimation::finished, widget,
                     [widget] { widget->setGraphicsEffect(nullptr); });
    fade->start();
}

QLabel* makeLine(const QString& text, const QString& objectName, QWidget* parent) {
    QLabel* label = makeStatusLabel(text, objectName, parent);
    label->setFont(bubbleLook::font(12));
    return label;
}

// A row of a small leading widget and a line of text.
QWidget* statusRow(const QString& objectName, QWidget* lead, const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The lead may arrive without a parent, as a Spinner or a bare QLabel does, and reparenting
    // makes the row own it.
    lead->setParent(row);
    layout->addWidget(lead, 0, Qt::AlignTop);
    // The text label is named after the row plus "Text", for example "thinkingRowText".
    layout->addWidget(makeLine(text, objectName + QStringLiteral("Text"), row), 1, Qt::AlignTop);
    return row;
}

}  // namespace

IslandView::IslandView(IslandModel& model, Conversation& conversation, SpriteAnimator& animator,
                       VoiceInput& voice, const MascotCharacter& character, IslandDesktop desktop,
                       QWidget* parent)
    : QWidget(parent),
      model(model),
      conversation(conversation),
      animator(animator),
      voice(voice),
      desktop(desktop),
      accent(character.accent),
      cheek(character.cheek),
      pillEyes(*makeEyes(this)) {
    setObjectName(QStringLiteral("islandView"));
    setAttribute(Qt::WA_TranslucentBackground);
    pillEyes.setObjectName(QStringLiteral("collapsedEyes"));
    // buildExpanded creates input, headerEyes, replyArea and the other widgets that the
    // connections and calls below use, so it has to run before them.
    expandedContent = buildExpanded();
    // Focusing the view passes the focus on to the text field.
    setFocusProxy(input);

    connect(&model, &IslandModel::expandedChanged, this, &IslandView::updateExpanded);
    connect(&model, &IslandModel::notchTopChanged, this, &IslandView::placeContent);
    connect(&model, &IslandModel::visibleChanged, this, [this] {
        // Both pairs of eyes pause while the island is off screen and resume when it shows again.
        pillEyes.setPaused(!this->model.visible());
        headerEyes->setPaused(!this->model.visible());
    });
    connect(&animator, &SpriteAnimator::eyeMoodChanged, this, &IslandView::updateMood);
    // Any of these four signals recomputes the reply page from the current state.
    for (auto signal : {&Conversation::isThinkingChanged, &Conversation::lastReplyChanged})
        connect(&conversation, signal, this, &IslandView::updateReplyArea);
    for (auto signal : {&VoiceInput::isRecordingChanged, &VoiceInput::isTranscribingChanged})
        connect(&voice, signal, this, &IslandView::updateReplyArea);

    // The connected signals fire only on later changes, so these calls bring the widgets in line
    // with the state as it is now.
    pillEyes.setPaused(!model.visible());
    headerEyes->setPaused(!model.visible());
    updateMood();
    updateReplyArea();
    updateExpanded();
}

PixelEyesView* IslandView::makeEyes(QWidget* parent) {
    auto* eyes = new PixelEyesView(desktop.pointer, desktop.screens, desktop.scheduler, parent);
    eyes->setPx(3);
    eyes->motion().setMotionWatch(desktop.pointerMotion);
    eyes->setColor(cheek);
    eyes->setPupil(QColor::fromRgbF(0.27f, 0.16f, 0.25f));
    eyes->setHeart(QColor::fromRgbF(1.0f, 0.4f, 0.62f));
    return eyes;
}

QWidget* IslandView::buildExpanded() {
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("expandedContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setSpacing(8);
    column->addWidget(buildHeader(content));
    // Stretch 1 gives all spare height to the reply area, while the header, hint line and input
    // row keep their natural heights.
    column->addWidget(buildReplyArea(content), 1);
    voiceHintLabel = makeLine({}, QStringLiteral("voiceHint"), content);
    // It stays hidden until showVoiceFailure shows it.
    voiceHintLabel->hide();
    column->addWidget(voiceHintLabel);
    column->addWidget(buildInputRow(content));
    return content;
}

QWidget* IslandView::buildHeader(QWidget* parent) {
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    headerEyes = makeEyes(header);
    headerEyes->setObjectName(QStringLiteral("headerEyes"));
    headerEyes->setFixedSize(40, 20);
    row->addWidget(headerEyes);
    auto* name = new QLabel(conversation.personaName(), header);
    name->setObjectName(QStringLiteral("islandName"));
    name->setFont(bubbleLook::font(12));
    name->setStyleSheet(textStyle(primaryText()));
    row->addWidget(name, 1);

    QToolButton* mascot =
        makeIconButton(Glyph::figure, accent, QStringLiteral("マスコット表示に戻す"),
                       QStringLiteral("showMascotButton"), header);
    connect(mascot, &QToolButton::clicked, this, &IslandView::showMascotRequested);
    agentButton =
        makeIconButton(Glyph::documentPlus, accent, QStringLiteral("資料作成エージェント"),
                       QStringLiteral("agentButton"), header);
    connect(agentButton, &QToolButton::clicked, this, &IslandView::openAgentRequested);
    // It stays hidden until setAgentAvailable(true).
    agentButton->hide();
    QToolButton* menu = makeIconButton(Glyph::menu, accent, QStringLiteral("メニュー / 設定"),
                                       QStringLiteral("menuButton"), header);
    connect(menu, &QToolButton::clicked, this, &IslandView::showMenuRequested);
    for (QToolButton* button : {mascot, agentButton, menu})
        row->addWidget(button);
    return header;
}

QWidget* IslandView::buildReplyArea(QWidget* parent) {
    replyArea = new QStackedWidget(parent);
    replyArea->setObjectName(QStringLiteral("replyArea"));

    // Pages must be added in the order of the ReplyPage enum, since updateReplyArea picks them by
    // index.
    auto* thinking = statusRow(QStringLiteral("thinkingRow"), new Spinner(accent),
                               QStringLiteral("考え中…"), replyArea);
    QToolButton* stop = makeIconButton(Glyph::stop, accent, QStringLiteral("処理を停止"),
                                       QStringLiteral("stopButton"), thinking);
    stop->setFixedSize(20, 20);
    // The button only asks the conversation to cancel. The page changes once isThinkingChanged
    // arrives.
    connect(stop, &QToolButton::clicked, this, [this] { this->conversation.cancelTurn(); });
    // statusRow always builds a QHBoxLayout, so the cast holds, and the stop button lands to the
    // right of the text.
    static_cast<QHBoxLayout*>(thinking->layout())->addWidget(stop, 0, Qt::AlignTop);
    replyArea->addWidget(thinking);

    // It is created without a parent because statusRow reparents it into the row.
    auto* waveform = new QLabel;
    waveform->setPixmap(glyphIcon(Glyph::waveform, QColor(255, 90, 90)).pixmap(16, 16));
    replyArea->addWidget(statusRow(QStringLiteral("recordingRow"), waveform,
                                   QStringLiteral("録音中… 離すと送信"), replyArea));
    replyArea->addWidget(statusRow(QStringLiteral("transcribingRow"), new Spinner(accent),
                                   QStringLiteral("聞き取り中…"), replyArea));

    auto* scroll = new QScrollArea(replyArea);
    scroll->setObjectName(QStringLiteral("replyScroll"));
    // With the content resizable and horizontal scrolling off, the label wraps at the viewport
    // width and long replies scroll vertically.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: transparent; width: 5px; }"
        "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 40); border-radius: 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    replyText = new QLabel(scroll);
    replyText->setObjectName(QStringLiteral("replyText"));
    replyText->setFont(bubbleLook::font(12));
    replyText->setWordWrap(true);
    replyText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text format shows a reply exactly as written, with nothing in it taken as rich-text
    // markup.
    replyText->setTextFormat(Qt::PlainText);
    replyText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    replyText->setStyleSheet(textStyle(primaryText()));
    scroll->setWidget(replyText);
    replyArea->addWidget(scroll);

    replyArea->addWidget(makeLine(replyHintText, QStringLiteral("replyHint"), replyArea));
    return replyArea;
}

QWidget* IslandView::buildInputRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    input = new BubbleInputField(row);
    input->setObjectName(QStringLiteral("islandInput"));
    input->setFont(bubbleLook::font(12));
    input->setPlaceholderText(QStringLiteral("話しかける / 指示する…"));
    input->setStyleSheet(
        QStringLiteral("QPlainTextEdit { color: %1; background: rgba(255, 255, 255, 18);"
                       " border: 1px solid rgba(255, 255, 255, 50); border-radius: 7px;"
                       " padding: 1px 4px; }")
            .arg(css(primaryText())));
    // Only a click or the application's request puts the keyboard here, never the window
    // merely becoming active.
    input->setFocusPolicy(Qt::ClickFocus);
    // The view filters the field's events to track editing, activate the window on a click and
    // handle Escape.
    input->installEventFilter(this);
    connect(input, &BubbleInputField::submitted, this, [this](const QString& text) {
        // A blank entry is ignored and left in the field. Otherwise the field is cleared before
        // the text goes out.
        if (text.trimmed().isEmpty())
            return;
        input->clear();
        submit(text);
    });
    layout->addWidget(input, 1, Qt::AlignBottom);
    mic = new MicButton(voice, accent, row);
    mic->setObjectName(QStringLiteral("islandMic"));
    // Voice transcripts take the same path as typed text, including submit's trimming and empty
    // check.
    mic->onText = [this](const QString& text) { submit(text); };
    mic->onEmpty = [this] { showVoiceFailure(); };
    layout->addWidget(mic, 0, Qt::AlignBottom);
    return row;
}

void IslandView::setExpandedSize(QSize size) {
    expandedSize = size;
    // placeContent reads expandedSize, so the new size takes effect at once.
    placeContent();
}

void IslandView::setAgentAvailable(bool available) {
    agentButton->setVisible(available);
}

void IslandView::focusInput() {
    input->setFocus(Qt::OtherFocusReason);
}

void IslandView::submit(const QString& text) {
    const QString trimmed = text.trimmed();
    // Whitespace-only text sends nothing. Otherwise the trimmed text is emitted.
    if (trimmed.isEmpty())
        return;
    emit sendRequested(trimmed);
}

void IslandView::showVoiceFailure() {
    // hint records which message is up, so the timer hides the label only while hint still holds
    // this text. The QPointer skips the callback once the view is gone.
    hint = voiceFailureText;
    voiceHintLabel->setText(voiceFailureText);
    voiceHintLabel->show();
    QPointer<IslandView> self(this);
    desktop.scheduler.post(std::chrono::seconds(2), this, [self] {
        if (!self || self->hint != voiceFailureText)
            return;
        self->hint.reset();
        self->voiceHintLabel->hide();
    });
}

bool IslandView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input) {
        // FocusIn sets editing and FocusOut clears it. Other events leave it unchanged.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            model.setEditing(event->type() == QEvent::FocusIn);
        // A panel shown without activating gets the keyboard only when asked for it.
        if (event->type() == QEvent::MouseButtonPress && !window()->isActiveWindow())
            window()->activateWindow();
        // Escape lets go of the keyboard, so that the island may close again.
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            input->clearFocus();
            // Returning true consumes Escape, so the field never receives it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IslandView::updateExpanded() {
    const bool open = model.expanded();
    // After this, exactly one of the pill eyes and the expanded content is visible.
    pillEyes.setVisible(!open);
    expandedContent->setVisible(open);
    // When fades is set, whichever part was just shown fades in.
    if (fades)
        fadeIn(open ? expandedContent : static_cast<QWidget*>(&pillEyes));
    placeContent();
    update();
}

void IslandView::updateMood() {
    for (PixelEyesView* eyes : {&pillEyes, headerEyes})
        eyes->setMood(animator.eyeMood());
}

void IslandView::updateReplyArea() {
    const std::optional<QString>& reply = conversation.lastReply();
    // A missing reply leaves the label's previous text in place, though the hint page is then
    // shown.
    if (reply)
        replyText->setText(*reply);
    // The checks run in priority order: a turn in progress shows the thinking page even while
    // recording. Without a reply, or with an empty one, the hint page shows.
    replyArea->setCurrentIndex(conversation.isThinking()    ? thinkingPage
                               : voice.isRecording()        ? recordingPage
                               : voice.isTranscribing()     ? transcribingPage
                               : reply && !reply->isEmpty() ? replyPage
                                                            : hintPage);
}

void IslandView::placeContent() {
    // The notch height is rounded to whole pixels, for example 32.4 to 32.
    const int notch = int(std::lround(model.notchTop()));
    // Over the notch strip when there is one; the pill's own middle otherwise shows them as well.
    pillEyes.setGeometry(0, (height() - notch) / 2, width(), notch);
    // A top margin of notch plus 6 keeps the header below the notch strip.
    expandedContent->layout()->setContentsMargins(16, notch + 6, 16, 14);
    // The content is centred horizontally and pinned to the top; for example, a 400-wide view with
    // a 360-wide expanded size places it at x 20.
    expandedContent->setGeometry((width() - expandedSize.width()) / 2, 0, expandedSize.width(),
                                 expandedSize.height());
}

void IslandView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // placeContent depends on the view's width and height, so it reruns on every resize.
    placeContent();
}

void IslandView::paintEvent(QPaintEvent*) {
    // Corners are rounder when open, at 22 against the pill's 14.
    const double radius = model.expanded() ? 22 : 14;
    // The half-pixel inset keeps the 1-pixel stroke inside the widget on the sides and bottom,
    // while the uninset top stays flush with the screen edge.
    const QRectF plate = QRectF(rect()).adjusted(0.5, 0, -0.5, -0.5);
    QPainterPath path;
    path.moveTo(plate.topLeft());
    path.lineTo(plate.topRight());
    // arcTo first draws a line to the arc's start, which forms the right edge. Starting at 0 and
    // sweeping -90 turns clockwise down into the bottom-right corner.
    path.arcTo(
        QRectF(plate.right() - 2 * radius, plate.bottom() - 2 * radius, 2 * radius, 2 * radius), 0,
        -90);
    // Starting at 270, the bottom, and sweeping -90 ends at 180, the left side. The implied line
    // forms the bottom edge, and closeSubpath draws the left edge back up to the square top
    // corner.
    path.arcTo(QRectF(plate.left(), plate.bottom() - 2 * radius, 2 * radius, 2 * radius), 270, -90);
    path.closeSubpath();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    // The outline is the accent colour at 22% alpha over the black plate.
    painter.strokePath(path, QPen(withAlpha(accent, 0.22), 1));
}

}  // namespace kiroa
