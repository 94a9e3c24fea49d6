#include "mascot/ChatBubbleView.h"

#include "agent/ArtifactKind.h"
#include "conversation/MascotState.h"
#include "mascot/BubbleParts.h"
#include "mascot/MicButton.h"
#include "persona/MascotCharacter.h"
#include "platform/FileRevealer.h"
#include "voice/VoiceInput.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace kiroa {

namespace {

using namespace bubbleLook;

QString textStyle(const QColor& colour) {
    return QStringLiteral("color: %1; background: transparent;").arg(css(colour));
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// Rich text takes opaque colours: the translucent text colour as it shows on the plate.
QString span(const QColor& colour, const QString& html) {
    const QColor fill = ChatBubbleView::windowFill();
    const double a = colour.alphaF();
    const QColor shown = QColor::fromRgbF(float(colour.redF() * a + fill.redF() * (1 - a)),
                                          float(colour.greenF() * a + fill.greenF() * (1 - a)),
                                          float(colour.blueF() * a + fill.blueF() * (1 - a)));
    return QStringLiteral("<span style=\"color: %1;\">%2</span>").arg(shown.name(), html);
}

// Takes every item out of `layout` and deletes its widget, except `keep`.
void clearLayout(QLayout* layout, QWidget* keep = nullptr) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget(); widget && widget != keep) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

const QString scrollStyle = QStringLiteral(
    "QScrollArea { background: transparent; border: none; }"
    "QWidget#messageViewport, QWidget#messageContent { background: transparent; }"
    "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
    "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 40); border-radius: 3px;"
    " min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }");

}  // namespace

QColor ChatBubbleView::windowFill() {
    return QColor::fromRgbF(0.055f, 0.075f, 0.11f, 0.96f);
}

ChatBubbleView::ChatBubbleView(MascotState& state, VoiceInput& voice, FileRevealer& revealer,
                               QColor accent, QWidget* parent)
    : QWidget(parent), state(state), voice(voice), revealer(revealer), accent(accent) {
    setObjectName(QStringLiteral("chatBubbleView"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(bubbleLook::font(13));

    auto* plate = new QVBoxLayout(this);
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
    messageList->setStyleSheet(scrollStyle);
    messageList->viewport()->setObjectName(QStringLiteral("messageViewport"));
    messageList->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(messageList);
    content->setObjectName(QStringLiteral("messageContent"));
    content->setAutoFillBackground(false);
    listLayout = new QVBoxLayout(content);
    listLayout->setContentsMargins(0, 2, 4, 2);
    listLayout->setSpacing(8);
    statusArea = new QWidget(content);
    statusArea->setObjectName(QStringLiteral("statusArea"));
    statusLayout = new QVBoxLayout(statusArea);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    messageList->setWidget(content);
    content->installEventFilter(this);
    messageList->viewport()->installEventFilter(this);
    connect(messageList->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &ChatBubbleView::followEnd);
    plate->addWidget(messageList, 1);
    plate->addWidget(buildInputRow());
    setFocusProxy(input);

    nameTag = new QLabel(personaNameFor(state.config()), this);
    nameTag->setObjectName(QStringLiteral("nameTag"));
    nameTag->setFont(bubbleLook::font(11, QFont::Bold));
    nameTag->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; border: 1.5px solid "
                       "%3; border-radius: 6px; padding: 1px 12px; }")
            .arg(css(accent), css(withAlpha(windowFill(), 1)), css(withAlpha(accent, 0.55))));
    nameTag->adjustSize();
    nameTag->move(outerPadding + 16, outerPadding);

    connect(&state, &MascotState::messagesChanged, this, [this] {
        rebuildMessages();
        scrollToBottom(true);
    });
    for (auto signal : {&MascotState::activityLogChanged, &MascotState::isThinkingChanged,
                        &MascotState::pendingQuestionChanged, &MascotState::saveProblemChanged}) {
        connect(&state, signal, this, [this] {
            rebuildMessages();
            updateInputRow();
            scrollToBottom(true);
        });
    }
    connect(&state, &MascotState::routingChanged, this, &ChatBubbleView::rebuildMessages);
    connect(&state, &MascotState::bubbleExpandedChanged, this, [this] {
        updateExpandButton();
        scrollToBottom(false);
    });
    connect(&state, &MascotState::bubbleVisibleChanged, this, [this] {
        if (this->state.bubbleVisible())
            scrollToBottom(false);
    });
    connect(&voice, &VoiceInput::startRefused, this,
            [this](const QString& reason) { showVoiceHint(reason, std::chrono::seconds(6)); });
    for (auto signal : {&VoiceInput::isRecordingChanged, &VoiceInput::isTranscribingChanged}) {
        connect(&voice, signal, this, [this] {
            rebuildStatus();
            updateInputRow();
            scrollToBottom(true);
        });
    }
    rebuildMessages();
    updateInputRow();
    updateExpandButton();
}

QWidget* ChatBubbleView::buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addStretch();
    QToolButton* history = makeIconButton(Glyph::history, accent, QStringLiteral("チャット履歴"),
                                          QStringLiteral("historyButton"), header);
    connect(history, &QToolButton::clicked, this, [this] {
        if (this->state.onOpenHistory)
            this->state.onOpenHistory();
    });
    expandButton =
        makeIconButton(Glyph::expand, accent, {}, QStringLiteral("expandButton"), header);
    connect(expandButton, &QToolButton::clicked, this,
            [this] { this->state.setBubbleExpanded(!this->state.bubbleExpanded()); });
    QToolButton* island =
        makeIconButton(Glyph::eyes, accent, QStringLiteral("島モード（目だけ常駐）に切替"),
                       QStringLiteral("islandButton"), header);
    connect(island, &QToolButton::clicked, this, [this] {
        this->state.setBubbleVisible(false);
        if (this->state.onToggleIsland)
            this->state.onToggleIsland(true);
    });
    QToolButton* menu = makeIconButton(Glyph::menu, accent, QStringLiteral("メニュー"),
                                       QStringLiteral("menuButton"), header);
    connect(menu, &QToolButton::clicked, this, [this] {
        if (this->state.onShowMenu)
            this->state.onShowMenu();
    });
    for (QToolButton* button : {history, expandButton, island, menu})
        row->addWidget(button);
    return header;
}

QWidget* ChatBubbleView::buildInputRow() {
    // The row draws its own hairline along the top edge.
    class InputRow final : public QWidget {
    public:
        InputRow(QColor line, QWidget* parent) : QWidget(parent), line(line) {}

    protected:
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
    auto* prompt = new QLabel(QStringLiteral("▸"), inputRow);
    prompt->setFont(bubbleLook::font(12, QFont::Bold));
    prompt->setStyleSheet(textStyle(accent));
    row->addWidget(prompt);

    input = new BubbleInputField(inputRow);
    input->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none;"
                       " selection-background-color: %2; }")
            .arg(css(primaryText()), css(withAlpha(accent, 0.45))));
    QPalette palette = input->palette();
    palette.setColor(QPalette::PlaceholderText, tertiaryText());
    palette.setColor(QPalette::Text, primaryText());
    input->setPalette(palette);
    connect(input, &BubbleInputField::submitted, this, &ChatBubbleView::submit);
    row->addWidget(input, 1);

    mic = new MicButton(voice, accent, inputRow);
    mic->onText = [this](const QString& text) { submit(text); };
    mic->onEmpty = [this] { showVoiceFailure(); };
    row->addWidget(mic);
    agentButton =
        makeIconButton(Glyph::documentPlus, accent, QStringLiteral("資料作成エージェントを開く"),
                       QStringLiteral("agentButton"), inputRow);
    connect(agentButton, &QToolButton::clicked, this, [this] {
        state.setBubbleVisible(false);
        if (state.onOpenAgent)
            state.onOpenAgent();
    });
    row->addWidget(agentButton);

    stopButton = new QToolButton(inputRow);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setToolTip(QStringLiteral("処理を停止"));
    stopButton->setIcon(glyphIcon(Glyph::stop, Qt::white, 12));
    stopButton->setIconSize(QSize(12, 12));
    stopButton->setFixedSize(22, 22);
    stopButton->setCursor(Qt::PointingHandCursor);
    stopButton->setFocusPolicy(Qt::NoFocus);
    stopButton->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgb(235, 64, 52); border: none; border-radius: 5px; }"
        "QToolButton:pressed { background: rgb(200, 48, 40); }"));
    connect(stopButton, &QToolButton::clicked, this, [this] {
        if (onStop)
            onStop();
    });
    row->addWidget(stopButton);
    return inputRow;
}

void ChatBubbleView::updateExpandButton() {
    const bool expanded = state.bubbleExpanded();
    expandButton->setIcon(glyphIcon(expanded ? Glyph::collapse : Glyph::expand, accent));
    expandButton->setToolTip(expanded ? QStringLiteral("縮小") : QStringLiteral("拡大"));
}

void ChatBubbleView::updateInputRow() {
    const bool thinking = state.isThinking();
    input->setPlaceholderText(state.pendingQuestion() ? QStringLiteral("答えを入力…")
                                                      : QStringLiteral("話しかける…"));
    input->setEnabled(!thinking);
    mic->setVisible(!thinking);
    agentButton->setVisible(!thinking);
    stopButton->setVisible(thinking);
    mic->setInputDisabled(voice.isTranscribing());
    if (!thinking && isVisible() && !input->hasFocus())
        input->setFocus();
}

void ChatBubbleView::rebuildMessages() {
    clearLayout(listLayout, statusArea);
    const QList<ChatMessage>& messages = state.messages();
    if (messages.isEmpty() && !state.isThinking() && !state.pendingQuestion()) {
        const bool needsConnection = state.needsConnection();
        QLabel* greeting =
            statusLine(needsConnection ? MascotState::connectionGreeting()
                                       : QStringLiteral("こんにちは！なにか話しかけてね"),
                       QStringLiteral("greeting"));
        greeting->setFont(bubbleLook::font(13));
        listLayout->addWidget(greeting);
        if (needsConnection) {
            auto* open = new ChoiceRow(QStringLiteral("接続を設定…"), accent);
            open->setObjectName(QStringLiteral("openConnectionsButton"));
            connect(open, &ChoiceRow::clicked, this, [this] { this->state.openConnections(); });
            listLayout->addWidget(open);
        }
    }
    for (const ChatMessage& message : messages) {
        listLayout->addWidget(messageRow(message.text, message.role == ChatMessage::Role::user,
                                         message.artifactPath));
    }
    listLayout->addWidget(statusArea);
    listLayout->addStretch(1);
    rebuildStatus();
}

QWidget* ChatBubbleView::messageRow(const QString& text, bool fromUser,
                                    const std::optional<QString>& file) {
    auto* row = new QWidget;
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* label = new QLabel(row);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::RichText);
    if (fromUser) {
        label->setObjectName(QStringLiteral("userMessage"));
        label->setFont(bubbleLook::font(11.5));
        label->setText(span(secondaryText(), QStringLiteral("あなた")) +
                       span(tertiaryText(), QStringLiteral("｜")) +
                       span(secondaryText(), escaped(text)));
    } else {
        label->setObjectName(QStringLiteral("assistantMessage"));
        label->setFont(bubbleLook::font(13));
        label->setText(QStringLiteral("<div style=\"line-height: 125%;\">%1</div>")
                           .arg(span(primaryText(), escaped(text))));
    }
    label->setStyleSheet(textStyle(primaryText()));
    column->addWidget(label);
    if (file)
        column->addWidget(artifactBlock(*file));
    return row;
}

QWidget* ChatBubbleView::artifactBlock(const QString& path) {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("artifactBlock"));
    auto* row = new QHBoxLayout(block);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSpacing(8);
    auto* chip = new ArtifactChip(QFileInfo(path).fileName(), accent, block);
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
            [this, path] { revealer.open(QUrl::fromLocalFile(path)); });
    row->addWidget(chip, 1);
    auto* reveal = new QToolButton(block);
    reveal->setObjectName(QStringLiteral("revealButton"));
    reveal->setText(QStringLiteral("Finderで表示"));
    reveal->setIcon(glyphIcon(Glyph::folder, secondaryText(), 12));
    reveal->setIconSize(QSize(12, 12));
    reveal->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    reveal->setFont(bubbleLook::font(11));
    reveal->setCursor(Qt::PointingHandCursor);
    reveal->setFocusPolicy(Qt::NoFocus);
    reveal->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: "
                                         "transparent; } QToolButton:hover { color: %2; }")
                              .arg(css(secondaryText()), css(primaryText())));
    connect(reveal, &QToolButton::clicked, this, [this, path] { revealer.reveal(path); });
    row->addWidget(reveal);
    row->addStretch();
    return block;
}

QLabel* ChatBubbleView::statusLine(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text);
    label->setObjectName(objectName);
    label->setFont(bubbleLook::font(13));
    label->setWordWrap(true);
    label->setStyleSheet(textStyle(secondaryText()));
    return label;
}

QWidget* ChatBubbleView::iconLine(QWidget* icon, const QString& text, const QString& objectName) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon);
    layout->addWidget(statusLine(text, {}), 1);
    return row;
}

void ChatBubbleView::rebuildStatus() {
    clearLayout(statusLayout);
    if (const std::optional<PendingQuestion>& question = state.pendingQuestion()) {
        QLabel* text = statusLine(question->text, QStringLiteral("questionText"));
        text->setStyleSheet(textStyle(primaryText()));
        statusLayout->addWidget(text);
        for (const QString& option : question->options) {
            auto* choice = new ChoiceRow(option, accent);
            connect(choice, &ChoiceRow::clicked, this,
                    [this, option] { state.answerQuestion(option); });
            statusLayout->addWidget(choice);
        }
    } else if (state.isThinking()) {
        const QStringList& log = state.activityLog();
        statusLayout->addWidget(new WorkingIndicator(accent, !log.isEmpty()));
        for (const QString& line : log.mid(std::max<qsizetype>(0, log.size() - 3))) {
            QLabel* shown = statusLine({}, QStringLiteral("activityLine"));
            shown->setWordWrap(false);
            shown->setFont(bubbleLook::font(11));
            shown->setMinimumWidth(1);
            shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            shown->setText(shown->fontMetrics().elidedText(line, Qt::ElideMiddle, 360));
            shown->setToolTip(line);
            statusLayout->addWidget(shown);
        }
    } else if (voice.isRecording()) {
        auto* wave = new QLabel;
        wave->setPixmap(glyphIcon(Glyph::waveform, QColor(255, 69, 58), 14).pixmap(14, 14));
        statusLayout->addWidget(
            iconLine(wave, QStringLiteral("録音中… 離すと送信"), QStringLiteral("recordingLine")));
    } else if (voice.isTranscribing()) {
        statusLayout->addWidget(iconLine(new Spinner(secondaryText()),
                                         QStringLiteral("聞き取り中…"),
                                         QStringLiteral("transcribingLine")));
    } else if (const std::optional<QString>& problem = state.saveProblem()) {
        statusLayout->addWidget(statusLine(*problem, QStringLiteral("saveProblem")));
    } else if (hint) {
        statusLayout->addWidget(statusLine(*hint, QStringLiteral("voiceHint")));
    }
    statusArea->setVisible(statusLayout->count() > 0);
}

void ChatBubbleView::showVoiceFailure() {
    showVoiceHint(QStringLiteral("聞き取れなかった…もう一回試してみて🌸"), std::chrono::seconds(2));
}

void ChatBubbleView::showVoiceHint(const QString& text, std::chrono::milliseconds duration) {
    hint = text;
    rebuildStatus();
    scrollToBottom(true);
    QTimer::singleShot(duration, this, [this, text] {
        if (hint != text)
            return;
        hint.reset();
        rebuildStatus();
    });
}

void ChatBubbleView::submit(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    input->clear();
    if (state.pendingQuestion()) {
        state.answerQuestion(trimmed);
    } else {
        state.send(trimmed);
    }
}

void ChatBubbleView::scrollToBottom(bool animated) {
    // The rows' heights settle over a few layout passes; the list follows its growing end for a
    // moment rather than stopping where the first pass left it.
    followUntil.start();
    followAnimated = animated && isVisible();
    QTimer::singleShot(0, this, [this] { followEnd(); });
}

void ChatBubbleView::followEnd() {
    if (!followUntil.isValid() || followUntil.hasExpired(300))
        return;
    QScrollBar* bar = messageList->verticalScrollBar();
    if (!followAnimated) {
        bar->setValue(bar->maximum());
        return;
    }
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
    return QWidget::eventFilter(watched, event);
}

void ChatBubbleView::fitContent() {
    QWidget* content = messageList->widget();
    const int width = messageList->viewport()->width();
    listLayout->activate();
    const int needed = listLayout->hasHeightForWidth() ? listLayout->totalHeightForWidth(width)
                                                       : listLayout->totalSizeHint().height();
    content->resize(width, std::max(needed, messageList->viewport()->height()));
}

void ChatBubbleView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plate = QRectF(rect()).adjusted(outerPadding, outerPadding + plateOverhang,
                                                 -outerPadding, -outerPadding);
    // A soft shadow below the plate, built from widening translucent outlines.
    painter.setPen(Qt::NoPen);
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
    painter.drawRoundedRect(plate.adjusted(3.5, 3.5, -3.5, -3.5), 8.5, 8.5);
}

void ChatBubbleView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    nameTag->raise();
}

void ChatBubbleView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    input->setFocus();
    scrollToBottom(false);
}

}  // namespace kiroa
