/*
 * Assembles the bubble from a header row, a scroll area holding the greeting, the message rows and
 * the status area, and the input row. It connects the conversation, voice and view-state signals
 * to update methods that each refresh one part. Message rows are reconciled against the
 * conversation by matching from the front. The status area receives a fresh `BubbleStatus`
 * snapshot on every change. The content's height is computed in `fitContent` from the viewport
 * width. A scroll request keeps following the list's end for 300 ms, so rows that settle later
 * still come into view.
 */
#include "mascot/ChatBubbleView.h"

#include "agent/ArtifactKind.h"
#include "conversation/Conversation.h"
#include "mascot/BubbleParts.h"
#include "mascot/BubbleStatusArea.h"
#include "mascot/BubbleViewState.h"
#include "mascot/FlatToolButton.h"
#include "mascot/MessageRow.h"
#include "mascot/MicButton.h"
#include "mascot/ThinScrollBarStyle.h"
#include "platform/FileRevealer.h"
#include "voice/VoiceInput.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kiroa {

namespace {

using namespace bubbleLook;

// Her name on the bubble's upper edge: accent text on a plate of the window's colour, in an
// accent outline.
class NameTag final : public QLabel {
public:
    // The side and vertical margins leave room between the text and the outline drawn in
    // `paintEvent`.
    NameTag(const QString& name, QColor accent, QWidget* parent)
        : QLabel(name, parent), accent(accent) {
        setContentsMargins(16, 3, 16, 3);
        setAlignment(Qt::AlignCenter);
        bubbleLook::setTextColour(this, accent);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(bubbleLook::withAlpha(accent, 0.55), 1.5));
            // Alpha forced to 1, so the tag fully covers the plate's edge where it overlaps it.
            painter.setBrush(bubbleLook::withAlpha(ChatBubbleView::windowFill(), 1));
            // Inset by half the 1.5 px pen width, so the stroke is not clipped at the widget's
            // edge.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
        }
        QLabel::paintEvent(event);
    }

private:
    QColor accent;
};

}  // namespace

QColor ChatBubbleView::windowFill() {
    return QColor::fromRgbF(0.055f, 0.075f, 0.11f, 0.96f);
}

ChatBubbleView::ChatBubbleView(Conversation& conversation, BubbleViewState& viewState,
                               VoiceInput& voice, FileRevealer& revealer, QColor accent,
                               QWidget* parent)
    : QWidget(parent),
      conversation(conversation),
      viewState(viewState),
      voice(voice),
      revealer(revealer),
      accent(accent) {
    setObjectName(QStringLiteral("chatBubbleView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(bubbleLook::font(13));

    auto* plate = new QVBoxLayout(this);
    // The top margin adds `plateOverhang`, because the plate itself starts that far down to make
    // room for the name tag: 6 + 9 + 10 = 25 px at the top, 20 at the sides and 18 at the bottom.
    plate->setContentsMargins(outerPadding + 14, outerPadding + plateOverhang + 10,
                              outerPadding + 14, outerPadding + 12);
    plate->setSpacing(8);
    plate->addWidget(buildHeader());

    messageList = new QScrollArea(this);
    messageList->setObjectName(QStringLiteral("messageList"));
    // The rows wrap their text, so the content's height follows from the list's width; the
    // scroll area sizes it that way (see fitContent) rather than squeezing the rows.
    messageList->setWidgetResizable(false);
    messageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    messageList->setFrameShape(QFrame::NoFrame);
    auto* thinBar = new ThinScrollBarStyle(6, 24, QColor(255, 255, 255, 40), 3);
    // `setStyle` does not take ownership of the style, so parenting it to the list deletes it
    // along with the list.
    thinBar->setParent(messageList);
    messageList->verticalScrollBar()->setStyle(thinBar);
    messageList->viewport()->setObjectName(QStringLiteral("messageViewport"));
    messageList->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(messageList);
    content->setObjectName(QStringLiteral("messageContent"));
    listLayout = new QVBoxLayout(content);
    listLayout->setContentsMargins(0, 2, 4, 2);
    listLayout->setSpacing(8);
    buildGreeting(content);
    statusArea = new BubbleStatusArea(accent, content);
    connect(statusArea, &BubbleStatusArea::choiceClicked, this,
            [this](const QString& option) { this->conversation.answerQuestion(option); });
    listLayout->addWidget(statusArea);
    // The stretch absorbs the extra height that `fitContent` gives the content, keeping the rows
    // at the top of a short conversation.
    listLayout->addStretch(1);
    messageList->setWidget(content);
    // The scroll area has its widget fill its background; the rows sit on the bubble's plate.
    content->setAutoFillBackground(false);
    // Both filters feed `fitContent`: one for the content's layout requests, the other for
    // viewport resizes that change the width to wrap at.
    content->installEventFilter(this);
    messageList->viewport()->installEventFilter(this);
    // Growth of the content changes the scroll range; during a follow window, this carries the
    // view to the new end.
    connect(messageList->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ChatBubbleView::followEnd);
    plate->addWidget(messageList, 1);
    plate->addWidget(buildInputRow());
    // Focusing the bubble passes the focus on to the text field.
    setFocusProxy(input);

    nameTag = new NameTag(conversation.personaName(), accent, this);
    nameTag->setObjectName(QStringLiteral("nameTag"));
    nameTag->setFont(bubbleLook::font(11, QFont::Bold));
    // The tag sits outside the layout, at the widget's top edge above the plate, which begins
    // `plateOverhang` lower.
    nameTag->adjustSize();
    nameTag->move(outerPadding + 16, outerPadding);

    // A change of messages rebuilds the rows first, so the greeting and the scroll see the new
    // list.
    connect(&conversation, &Conversation::messagesChanged, this, [this] {
        updateMessages();
        updateGreeting();
        scrollToBottom(true);
    });
    // These four conversation signals all refresh the same three parts, so a single lambda serves
    // each of them.
    for (auto signal : {&Conversation::activityLogChanged, &Conversation::isThinkingChanged,
                        &Conversation::pendingQuestionChanged, &Conversation::saveProblemChanged}) {
        connect(&conversation, signal, this, [this] {
            updateGreeting();
            updateStatus();
            updateInputRow();
            scrollToBottom(true);
        });
    }
    connect(&conversation, &Conversation::routingChanged, this, &ChatBubbleView::updateGreeting);
    // Expanding or shrinking changes the list's size, so the view jumps to the end without
    // animation.
    connect(&viewState, &BubbleViewState::expandedChanged, this, [this] {
        updateExpandButton();
        scrollToBottom(false);
    });
    connect(&viewState, &BubbleViewState::visibleChanged, this, [this] {
        if (this->viewState.visible())
            scrollToBottom(false);
    });
    connect(&voice, &VoiceInput::startRefused, this, &ChatBubbleView::showStartRefusal);
    for (auto signal : {&VoiceInput::isRecordingChanged, &VoiceInput::isTranscribingChanged}) {
        connect(&voice, signal, this, [this] {
            updateStatus();
            updateInputRow();
            scrollToBottom(true);
        });
    }
    // Brings every part in line with the current state before any signal arrives.
    updateMessages();
    updateGreeting();
    updateStatus();
    updateInputRow();
    updateExpandButton();
}

QWidget* ChatBubbleView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The leading stretch pushes the buttons to the right end of the header.
    row->addStretch();
    historyButton = makeIconButton(Glyph::history, accent, QStringLiteral("チャット履歴"),
                                   QStringLiteral("historyButton"), header);
    connect(historyButton, &QToolButton::clicked, this, [this] { emit openHistoryRequested(); });
    expandButton =
        makeIconButton(Glyph::expand, accent, {}, QStringLiteral("expandButton"), header);
    connect(expandButton, &QToolButton::clicked, this,
            [this] { this->viewState.setExpanded(!this->viewState.expanded()); });
    islandButton =
        makeIconButton(Glyph::eyes, accent, QStringLiteral("島モード（目だけ常駐）に切替"),
                       QStringLiteral("islandButton"), header);
    connect(islandButton, &QToolButton::clicked, this, [this] {
        // The bubble closes before the request goes out.
        this->viewState.setVisible(false);
        emit toggleIslandRequested(true);
    });
    QToolButton* menu = makeIconButton(Glyph::menu, accent, QStringLiteral("メニュー"),
                                       QStringLiteral("menuButton"), header);
    connect(menu, &QToolButton::clicked, this, [this] { emit showMenuRequested(); });
    for (QToolButton* button : {historyButton, expandButton, islandButton, menu})
        row->addWidget(button);
    // History and island stay hidden until `setWindowAvailable` reports that their windows exist.
    historyButton->setVisible(false);
    islandButton->setVisible(false);
    return header;
}

void ChatBubbleView::buildGreeting(QWidget* content) {
    greeting = makeStatusLabel({}, QStringLiteral("greeting"), content);
    listLayout->addWidget(greeting);
    openConnectionsButton = new ChoiceRow(QStringLiteral("接続を設定…"), accent, content);
    openConnectionsButton->setObjectName(QStringLiteral("openConnectionsButton"));
    connect(openConnectionsButton, &ChoiceRow::clicked, this,
            [this] { this->conversation.openConnections(); });
    listLayout->addWidget(openConnectionsButton);
}

// The agent case only records a flag, because `updateInputRow` also hides that button while
// thinking and must combine the two conditions.
void ChatBubbleView::setWindowAvailable(WindowButton button, bool available) {
    switch (button) {
        case WindowButton::history:
            historyButton->setVisible(available);
            return;
        case WindowButton::island:
            islandButton->setVisible(available);
            return;
        case WindowButton::agent:
            agentAvailable = available;
            updateInputRow();
            return;
    }
}

QWidget* ChatBubbleView::buildInputRow() {
    // The row draws its own hairline along the top edge.
    class InputRow final : public QWidget {
    public:
        InputRow(QColor line, QWidget* parent) : QWidget(parent), line(line) {}

    protected:
        // Paints only the 1 px top line; the rest stays transparent over the plate.
        void paintEvent(QPaintEvent*) override {
            QPainter painter(this);
            painter.fillRect(QRectF(0, 0, width(), 1), line);
        }

    private:
        QColor line;
    };

    auto* inputRow = new InputRow(withAlpha(accent, 0.22), this);
    inputRow->setObjectName(QStringLiteral("inputRow"));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(7);
    // The small triangle as the option rows draw theirs: the bubble's face has no "▸", and a
    // second face only for it would cost more memory than all her words.
    auto* prompt = new QLabel(QStringLiteral("▶"), inputRow);
    prompt->setFont(bubbleLook::font(8, QFont::Bold));
    setTextColour(prompt, accent);
    row->addWidget(prompt);

    input = new BubbleInputField(inputRow);
    QPalette palette = input->palette();
    // A transparent base lets the field sit directly on the plate.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, tertiaryText());
    palette.setColor(QPalette::Text, primaryText());
    palette.setColor(QPalette::Highlight, withAlpha(accent, 0.45));
    input->setPalette(palette);
    connect(input, &BubbleInputField::submitted, this, &ChatBubbleView::submit);
    row->addWidget(input, 1);

    mic = new MicButton(voice, accent, inputRow);
    // Spoken text takes the same path as typed text; an empty recording shows the two-second hint
    // instead.
    mic->onText = [this](const QString& text) { submit(text); };
    mic->onEmpty = [this] { showVoiceFailure(); };
    row->addWidget(mic);
    agentButton =
        makeIconButton(Glyph::documentPlus, accent, QStringLiteral("資料作成エージェントを開く"),
                       QStringLiteral("agentButton"), inputRow);
    connect(agentButton, &QToolButton::clicked, this, [this] {
        // Like the island button, this closes the bubble before asking for the other window.
        viewState.setVisible(false);
        emit openAgentRequested();
    });
    row->addWidget(agentButton);

    stopButton = new FlatToolButton({.plate = QColor(235, 64, 52),
                                     .hoverPlate = QColor(235, 64, 52),
                                     .pressedPlate = QColor(200, 48, 40)},
                                    inputRow);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setToolTip(QStringLiteral("処理を停止"));
    stopButton->setIcon(glyphIcon(Glyph::stop, Qt::white, 12));
    stopButton->setIconSize(QSize(12, 12));
    stopButton->setFixedSize(22, 22);
    stopButton->setCursor(Qt::PointingHandCursor);
    stopButton->setFocusPolicy(Qt::NoFocus);
    connect(stopButton, &QToolButton::clicked, this, [this] {
        // `onStop` may be unset; in that case the click does nothing.
        if (onStop)
            onStop();
    });
    row->addWidget(stopButton);
    return inputRow;
}

void ChatBubbleView::updateExpandButton() {
    const bool expanded = viewState.expanded();
    expandButton->setIcon(glyphIcon(expanded ? Glyph::collapse : Glyph::expand, accent));
    expandButton->setToolTip(expanded ? QStringLiteral("縮小") : QStringLiteral("拡大"));
}

// While a reply is being produced, the field is disabled, the mic and agent buttons are hidden and
// only the stop button shows. Once it ends, the field takes focus again, but only if the bubble is
// on screen and the field does not already have focus.
void ChatBubbleView::updateInputRow() {
    const bool thinking = conversation.isThinking();
    input->setPlaceholderText(conversation.pendingQuestion() ? QStringLiteral("答えを入力…")
                                                             : QStringLiteral("話しかける…"));
    input->setEnabled(!thinking);
    mic->setVisible(!thinking);
    agentButton->setVisible(agentAvailable && !thinking);
    stopButton->setVisible(thinking);
    // The mic stays visible during transcription but takes no new input.
    mic->setInputDisabled(voice.isTranscribing());
    if (!thinking && isVisible() && !input->hasFocus())
        input->setFocus();
}

// Keeps the longest run of rows that match the messages from the front, then replaces everything
// after it. For example, rows A, B, C against messages A, B', C, D keep 1 row, delete B and C, and
// add rows for B', C and D.
void ChatBubbleView::updateMessages() {
    const QList<ChatMessage>& messages = conversation.messages();
    qsizetype kept = 0;
    while (kept < rows.size() && kept < messages.size() && rows[kept]->message() == messages[kept])
        ++kept;
    // Later, not now: a row may be the sender of what changed the messages.
    for (MessageRow* row : rows.mid(kept)) {
        listLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows.resize(kept);
    for (qsizetype i = kept; i < messages.size(); ++i) {
        auto* row = new MessageRow(messages[i], accent, revealer);
        // Inserting before the status area keeps it, and the stretch, below every message.
        listLayout->insertWidget(listLayout->indexOf(statusArea), row);
        rows.append(row);
    }
}

void ChatBubbleView::updateGreeting() {
    // The greeting shows only while nothing else fills the list: no messages, no reply in progress
    // and no question.
    const bool quiet = conversation.messages().isEmpty() && !conversation.isThinking() &&
                       !conversation.pendingQuestion();
    const bool needsConnection = quiet && conversation.needsConnection();
    greeting->setText(needsConnection ? Conversation::connectionGreeting()
                                      : QStringLiteral("こんにちは！なにか話しかけてね"));
    greeting->setVisible(quiet);
    openConnectionsButton->setVisible(needsConnection);
}

void ChatBubbleView::updateStatus() {
    // Builds a complete snapshot each time; the status area decides from it alone which line to
    // show.
    statusArea->display(BubbleStatus{
        .question = conversation.pendingQuestion(),
        .thinking = conversation.isThinking(),
        .activity = conversation.activityLog(),
        .recording = voice.isRecording(),
        .transcribing = voice.isTranscribing(),
        .saveProblem = conversation.saveProblem(),
        .voiceHint = hint,
    });
}

void ChatBubbleView::showVoiceFailure() {
    showVoiceHint(QStringLiteral("聞き取れなかった…もう一回試してみて🌸"), std::chrono::seconds(2));
}

void ChatBubbleView::showVoiceHint(const QString& text, std::chrono::milliseconds duration) {
    hint = text;
    updateStatus();
    scrollToBottom(true);
    // A timer clears the hint only if it is still the text that timer was set for. If hint A is
    // shown for 6 s and hint B follows, A's timer leaves B in place, and B's own timer clears it.
    QTimer::singleShot(duration, this, [this, text] {
        if (hint != text)
            return;
        hint.reset();
        updateStatus();
    });
}

void ChatBubbleView::showStartRefusal(const QString& reason) {
    showVoiceHint(reason, std::chrono::seconds(6));
}

void ChatBubbleView::submit(const QString& text) {
    // Whitespace-only text is ignored and leaves the field as it is.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    input->clear();
    // A pending question takes the text as its answer instead of a new message.
    if (conversation.pendingQuestion()) {
        conversation.answerQuestion(trimmed);
    } else {
        conversation.send(trimmed);
    }
}

void ChatBubbleView::scrollToBottom(bool animated) {
    // The rows' heights settle over a few layout passes; the list follows its growing end for a
    // moment rather than stopping where the first pass left it.
    followUntil.start();
    // A hidden bubble always jumps, since an animation there would be pointless.
    followAnimated = animated && isVisible();
    // Deferred to the event loop, so pending layout work runs before the first follow.
    QTimer::singleShot(0, this, [this] { followEnd(); });
}

void ChatBubbleView::followEnd() {
    // Without a request, or after its 300 ms, range changes leave the scroll position alone.
    if (!followUntil.isValid() || followUntil.hasExpired(300))
        return;
    QScrollBar* bar = messageList->verticalScrollBar();
    if (!followAnimated) {
        bar->setValue(bar->maximum());
        return;
    }
    // Each follow starts its own animation, owned by the bar and deleted when it stops. The end
    // value is read now; further growth triggers another follow while the window is open.
    auto* slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(220);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    slide->setEndValue(bar->maximum());
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

bool ChatBubbleView::eventFilter(QObject* watched, QEvent* event) {
    const bool contentChanged =
        watched == messageList->widget() && event->type() == QEvent::LayoutRequest;
    const bool listResized = watched == messageList->viewport() && event->type() == QEvent::Resize;
    if (contentChanged || listResized)
        fitContent();
    // Only observes, never consumes, so the content and viewport still receive every event.
    return QWidget::eventFilter(watched, event);
}

void ChatBubbleView::fitContent() {
    QWidget* content = messageList->widget();
    const int width = messageList->viewport()->width();
    // Activates the layout first, so the height below reflects the current rows.
    listLayout->activate();
    // Wrapped rows need their height computed for the viewport's width; otherwise the size hint is
    // used.
    const int needed = listLayout->hasHeightForWidth() ? listLayout->totalHeightForWidth(width)
                                                       : listLayout->totalSizeHint().height();
    // At least the viewport's height, so the content always fills the visible area.
    content->resize(width, std::max(needed, messageList->viewport()->height()));
}

void ChatBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(outerPadding, outerPadding + plateOverhang,
                                                 -outerPadding, -outerPadding);
    // A soft shadow below the plate, built from widening translucent outlines.
    painter.setPen(Qt::NoPen);
    // Five rounded outlines at 6% black each, shifted 3 px down and widening as `step` grows. They
    // overlap most near the plate, so the shadow is darkest there; at step 5 the outline reaches 5
    // px out at the sides, 2.5 px above and below, with radius 17.
    for (int step = 5; step >= 1; --step) {
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.06f));
        painter.drawRoundedRect(plate.translated(0, 3).adjusted(-step, -step / 2.0, step, step),
                                12 + step, 12 + step);
    }
    painter.setBrush(windowFill());
    painter.setPen(QPen(withAlpha(accent, 0.55), 1.5));
    painter.drawRoundedRect(plate, 12, 12);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(accent, 0.18), 1));
    // A fainter second outline inset 3.5 px gives the plate a double border.
    painter.drawRoundedRect(plate.adjusted(3.5, 3.5, -3.5, -3.5), 8.5, 8.5);
}

void ChatBubbleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the name tag stacked above its siblings, so none of them covers it.
    nameTag->raise();
}

void ChatBubbleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // On each show, the field takes focus and the list jumps to its newest line.
    input->setFocus();
    scrollToBottom(false);
}

}  // namespace kiroa
