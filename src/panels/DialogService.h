#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kiroa {

// A modal question: the message, a second line that explains it, and the buttons in order.
struct Alert {
    QString text;
    QString informativeText;
    QStringList buttons;
    // The button Escape chooses; -1 when Escape only closes the alert.
    int cancelButton = -1;
};

// Modal alerts and the folder chooser. Both return at once and answer later, so nothing waits in
// a nested event loop; an answer never arrives once `context` is gone. Tests hand in a service
// that answers from a script.
class DialogService {
public:
    virtual ~DialogService() = default;

    // Shows `alert` over `parent` (none: over the whole application) and calls `answered` with
    // the index of the chosen button, or -1 when the alert closed without a choice.
    virtual void ask(QWidget* parent, const Alert& alert, QObject* context,
                     std::function<void(int)> answered) = 0;

    // The desktop's folder chooser, opened at `startFolder`, its confirm button labelled
    // `acceptLabel` (the desktop's own word when empty); `chosen` gets the folder, or nothing
    // when the user cancels.
    virtual void chooseFolder(QWidget* parent, const QString& title, const QString& acceptLabel,
                              const QString& startFolder, QObject* context,
                              std::function<void(std::optional<QString>)> chosen) = 0;
};

// The real alerts and chooser: QMessageBox and QFileDialog (which uses the desktop portal where
// there is one).
class QtDialogService final : public DialogService {
public:
    void ask(QWidget* parent, const Alert& alert, QObject* context,
             std::function<void(int)> answered) override;
    void chooseFolder(QWidget* parent, const QString& title, const QString& acceptLabel,
                      const QString& startFolder, QObject* context,
                      std::function<void(std::optional<QString>)> chosen) override;
};

}  // namespace kiroa
