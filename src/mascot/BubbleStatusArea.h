#pragma once

#include "conversation/AnswerWait.h"

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kiroa {

class ChoiceRow;
class WorkingIndicator;

// What the status area under the conversation reports; the first that applies shows.
struct BubbleStatus {
    // Her question with its choices.
    std::optional<PendingQuestion> question;
    // The working indicator with the last activity lines.
    bool thinking = false;
    QStringList activity;
    bool recording = false;
    bool transcribing = false;
    std::optional<QString> saveProblem;
    std::optional<QString> voiceHint;
};

// The status area under the conversation. Its lines are made once and shown, hidden or given new
// text as the status changes; only a new question makes new rows, one per choice.
class BubbleStatusArea final : public QWidget {
    Q_OBJECT

public:
    static constexpr qsizetype shownActivityLines = 3;

    explicit BubbleStatusArea(QColor accent, QWidget* parent = nullptr);

    void display(const BubbleStatus& status);

signals:
    void choiceClicked(const QString& option);

private:
    void displayQuestion(const std::optional<PendingQuestion>& question);
    void displayActivity(const QStringList& log);
    // A status line led by a small icon.
    QWidget* iconLine(QWidget* icon, const QString& text, const QString& objectName);

    QColor accent;
    QVBoxLayout* lines;
    QWidget* questionBox;
    QLabel* questionText;
    QVBoxLayout* choiceLayout;
    std::optional<PendingQuestion> shownQuestion;
    WorkingIndicator* working;
    QList<QLabel*> activityLines;
    QWidget* recordingLine;
    QWidget* transcribingLine;
    QLabel* saveProblemLine;
    QLabel* voiceHintLine;
};

}  // namespace kiroa
