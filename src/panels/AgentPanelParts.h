#pragma once

#include "agent/AgentLogEntry.h"

#include <QColor>
#include <QFrame>
#include <QPlainTextEdit>

namespace kiroa {

// The application font resized for a text drawn at `points` where body text is 13 points, so the
// panel's proportions hold whatever size the desktop's font has.
QFont bodyRelativeFont(qreal points);

// One entry of the agent's log: the kind's symbol in its colour and the selectable text; a plan
// sits on a faint purple card.
class AgentLogRow final : public QFrame {
    Q_OBJECT

public:
    AgentLogRow(const AgentLogEntry& entry, QColor accent, QWidget* parent = nullptr);

    // The symbol's colour for `kind`.
    static QColor kindColour(AgentLogEntry::Kind kind, QColor accent, const QPalette& palette);
    // The kind's name ("user", "plan", …), also the row's "kind" property.
    static QString kindName(AgentLogEntry::Kind kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AgentLogEntry::Kind kind;
};

// The request field: one line high at first, growing with its text to four lines and scrolling
// beyond. Return submits; Shift+Return starts a new line.
class TaskInput final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TaskInput(QWidget* parent = nullptr);

signals:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};

}  // namespace kiroa
