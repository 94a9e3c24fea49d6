/*
 * Builds every status line once and, on each `display` call, shows at most one kind of status,
 * chosen by a fixed order: the question, then the working indicator with its activity lines, then
 * recording, then transcribing, then a save problem, then a voice hint. Lines are only shown,
 * hidden or given new text. Choice rows are rebuilt only when the question differs from the one
 * already shown. The activity lines reuse three fixed labels. The whole area hides when nothing
 * applies.
 */
#include "mascot/BubbleStatusArea.h"

#include "mascot/BubbleParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kiroa {

using namespace bubbleLook;

// Everything built here ends up hidden, the area included, so nothing shows until the first
// `display` call.
BubbleStatusArea::BubbleStatusArea(QColor accent, QWidget* parent)
    : QWidget(parent), accent(accent), lines(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("statusArea"));
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);

    questionBox = new QWidget(this);
    choiceLayout = new QVBoxLayout(questionBox);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->setSpacing(6);
    // The question text is item 0 of `choiceLayout`; `displayQuestion` removes items from index 1
    // on, so this label survives every change of question.
    questionText = makeStatusLabel({}, QStringLiteral("questionText"), questionBox);
    setTextColour(questionText, primaryText());
    choiceLayout->addWidget(questionText);
    lines->addWidget(questionBox);

    working = new WorkingIndicator(accent, this);
    lines->addWidget(working);
    // The activity labels are made once here; `displayActivity` only fills, shows and hides them.
    for (qsizetype i = 0; i < shownActivityLines; ++i) {
        QLabel* line = makeStatusLabel({}, QStringLiteral("activityLine"), this);
        line->setWordWrap(false);
        line->setFont(bubbleLook::font(11));
        line->setMinimumWidth(1);
        // With the horizontal policy ignored, a long activity line cannot widen the bubble; the
        // text is elided to 360 px instead.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        activityLines.append(line);
        lines->addWidget(line);
    }

    auto* wave = new QLabel;
    wave->setPixmap(glyphIcon(Glyph::waveform, QColor(255, 69, 58), 14).pixmap(14, 14));
    recordingLine =
        iconLine(wave, QStringLiteral("録音中… 離すと送信"), QStringLiteral("recordingLine"));
    transcribingLine = iconLine(new Spinner(secondaryText()), QStringLiteral("聞き取り中…"),
                                QStringLiteral("transcribingLine"));
    saveProblemLine = makeStatusLabel({}, QStringLiteral("saveProblem"), this);
    voiceHintLine = makeStatusLabel({}, QStringLiteral("voiceHint"), this);
    for (QWidget* line : {recordingLine, transcribingLine, static_cast<QWidget*>(saveProblemLine),
                          static_cast<QWidget*>(voiceHintLine)})
        lines->addWidget(line);

    // Hides every direct child (the question box, the indicator, the activity lines and the four
    // single lines), so each one appears only when `display` picks it.
    for (QWidget* line : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        line->setVisible(false);
    setVisible(false);
}

QWidget* BubbleStatusArea::iconLine(QWidget* icon, const QString& text, const QString& objectName) {
    auto* row = new QWidget(this);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(icon);
    // The label is made without a parent; adding it to the layout reparents it to `row`, and
    // stretch 1 gives it the width left beside the icon.
    layout->addWidget(makeStatusLabel(text, {}), 1);
    return row;
}

void BubbleStatusArea::display(const BubbleStatus& status) {
    // Each flag is true only if every earlier one is false. For example, a status with both
    // `saveProblem` and `voiceHint` set, and nothing else, shows only the save problem.
    const bool asking = status.question.has_value();
    const bool thinking = !asking && status.thinking;
    const bool recording = !asking && !thinking && status.recording;
    const bool transcribing = !asking && !thinking && !recording && status.transcribing;
    const bool quiet = !asking && !thinking && !recording && !transcribing;
    const bool saveProblem = quiet && status.saveProblem.has_value();
    const bool voiceHint = quiet && !saveProblem && status.voiceHint.has_value();

    displayQuestion(asking ? status.question : std::nullopt);
    displayActivity(thinking ? status.activity : QStringList());
    // Busy follows whether any activity exists, even when not thinking; in that case the indicator
    // is hidden by the next line anyway.
    working->setBusy(!status.activity.isEmpty());
    working->setVisible(thinking);
    recordingLine->setVisible(recording);
    transcribingLine->setVisible(transcribing);
    // Texts are set even when hidden, so an empty optional clears any old text.
    saveProblemLine->setText(status.saveProblem.value_or(QString()));
    saveProblemLine->setVisible(saveProblem);
    voiceHintLine->setText(status.voiceHint.value_or(QString()));
    voiceHintLine->setVisible(voiceHint);
    setVisible(asking || thinking || recording || transcribing || saveProblem || voiceHint);
}

void BubbleStatusArea::displayQuestion(const std::optional<PendingQuestion>& question) {
    questionBox->setVisible(question.has_value());
    // An unchanged question keeps its existing rows; only the box's visibility is updated above.
    if (question == shownQuestion)
        return;
    shownQuestion = question;
    // Choices go later: the one clicked may still be delivering its click.
    while (QLayoutItem* item = choiceLayout->takeAt(1)) {
        // Hidden at once so it leaves the view now, although deletion waits for the event loop.
        item->widget()->hide();
        item->widget()->deleteLater();
        delete item;
    }
    if (!question)
        return;
    questionText->setText(question->text);
    for (const QString& option : question->options) {
        auto* choice = new ChoiceRow(option, accent, questionBox);
        // The option is captured by value, so each row's click reports its own choice text.
        connect(choice, &ChoiceRow::clicked, this, [this, option] { emit choiceClicked(option); });
        choiceLayout->addWidget(choice);
    }
}

void BubbleStatusArea::displayActivity(const QStringList& log) {
    // Keeps at most the last three entries. With a log of 5, `mid(2)` keeps entries 2, 3 and 4;
    // with a log of 1, `mid(0)` keeps all of it.
    const QStringList last = log.mid(std::max<qsizetype>(0, log.size() - shownActivityLines));
    for (qsizetype i = 0; i < activityLines.size(); ++i) {
        QLabel* line = activityLines[i];
        const bool used = i < last.size();
        line->setVisible(used);
        // The tooltip holds the full, unelided text, so an unchanged line skips the elision work.
        if (!used || line->toolTip() == last[i])
            continue;
        line->setText(line->fontMetrics().elidedText(last[i], Qt::ElideMiddle, 360));
        line->setToolTip(last[i]);
    }
}

}  // namespace kiroa
