#pragma once

#include "history/ChatSession.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace kiroa {

class ChatHistoryBrowser;
class DialogService;
class FileRevealer;

// The chat history window: the saved conversations on the left (with reload, open-folder and
// delete-all buttons), the selected one on the right with its messages and links to the files it
// made. Opening a conversation asks first when the live chat holds messages; deleting always
// asks. Every question goes through the dialog service.
class ChatHistoryView final : public QWidget {
    Q_OBJECT

public:
    ChatHistoryView(ChatHistoryBrowser& browser, DialogService& dialogs, FileRevealer& revealer,
                    QColor accent, QWidget* parent = nullptr);

    // Continue this conversation in the live chat.
    std::function<void(const ChatSession&)> onOpen;
    // Whether the live chat holds at least one message.
    std::function<bool()> hasCurrentMessages;

    void openSession(const QUuid& id);
    void confirmDelete(const QUuid& id);
    void confirmDeleteAll();

private:
    QWidget* buildSidebar();
    QWidget* buildDetail();
    void updateList();
    void updateSelection();
    void updateDetail();
    void showContextMenu(QPoint at);
    void artifactClicked(const QUrl& link);

    ChatHistoryBrowser& browser;
    DialogService& dialogs;
    FileRevealer& revealer;
    QColor accent;
    QLabel* count = nullptr;
    QStackedWidget* listPages = nullptr;
    QListWidget* list = nullptr;
    QStackedWidget* detailPages = nullptr;
    QLabel* detailTitle = nullptr;
    QLabel* detailSubtitle = nullptr;
    QTextBrowser* transcript = nullptr;
    // The session the transcript shows, so an unchanged one keeps its scroll position.
    std::optional<ChatSession> shown;
};

}  // namespace kiroa
