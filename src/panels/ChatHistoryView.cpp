/*
 * Shows the saved chat sessions of a ChatHistoryBrowser: a sidebar list of sessions and a detail
 * pane with the selected session's transcript. Selection flows both ways: list changes call
 * browser.select, while the browser's sessionsChanged and selectionChanged rebuild the list
 * selection and the detail pane, with the list's signals blocked so the rebuild does not call
 * select again. Opening and deleting ask first through the DialogService, and opening hands the
 * session to the onOpen callback. The transcript's images and links use mark: and artifact: URLs,
 * which Transcript.loadResource and artifactClicked resolve.
 */
#include "panels/ChatHistoryView.h"

#include "history/ChatHistoryBrowser.h"
#include "panels/DialogService.h"
#include "panels/PanelIcons.h"
#include "platform/FileRevealer.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <tuple>

namespace kiroa {

namespace {

// Item data roles: the subtitle text and the session's id.
constexpr int subtitleRole = Qt::UserRole;
constexpr int idRole = Qt::UserRole + 1;
// URL schemes used inside the transcript HTML: mark: for images, artifact: for links.
const QString markScheme = QStringLiteral("mark");
const QString artifactScheme = QStringLiteral("artifact");

// A session row: its title over its subtitle in the secondary colour.
class SessionDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Two text lines plus 14 pixels, which is the 6-pixel top and bottom inset plus the
        // 2-pixel gap between lines: a font height of 16 gives 46.
        return {option.rect.width(), option.fontMetrics.height() * 2 + 14};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        // The standard item is drawn with its text cleared, which gives the selection and hover
        // background, and the two lines are drawn over it.
        base.text.clear();
        option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &base, painter, option.widget);
        const bool selected = option.state & QStyle::State_Selected;
        // Text is inset by 10 pixels at the sides and 6 at the top and bottom.
        const QRect area = option.rect.adjusted(10, 6, -10, -6);
        const int line = option.fontMetrics.height();
        QFont bold = option.font;
        bold.setWeight(QFont::DemiBold);
        painter->save();
        painter->setFont(bold);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(QRect(area.left(), area.top(), area.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(bold).elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideRight, area.width()));
        painter->setFont(option.font);
        // The subtitle uses the placeholder colour, except on a selected row, where both lines use
        // the highlighted text colour.
        painter->setPen(selected ? option.palette.color(QPalette::HighlightedText)
                                 : option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(area.left(), area.top() + line + 2, area.width(), line),
                          Qt::AlignLeft | Qt::AlignVCenter, index.data(subtitleRole).toString());
        painter->restore();
    }
};

// The messages as rich text; role marks and the document symbol come from loadResource.
class Transcript final : public QTextBrowser {
public:
    Transcript(QColor accent, QWidget* parent) : QTextBrowser(parent), accent(accent) {}

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        // Only images with the mark scheme are made here; other resources go to the base class.
        if (type != QTextDocument::ImageResource || name.scheme() != markScheme)
            return QTextBrowser::loadResource(type, name);
        const qreal ratio = devicePixelRatioF();
        // "assistant" and "user" get their symbols in the accent; any other path, such as "doc",
        // gets the document symbol in the link colour.
        if (name.path() == u"assistant")
            return tintedSymbol(PanelSymbol::assistant, accent, 11, ratio).toImage();
        if (name.path() == u"user")
            return tintedSymbol(PanelSymbol::user, accent, 11, ratio).toImage();
        return tintedSymbol(PanelSymbol::document, palette().color(QPalette::Link), 11, ratio)
            .toImage();
    }

private:
    QColor accent;
};

QString transcriptHtml(const ChatSession& session) {
    QString html;
    for (qsizetype i = 0; i < session.messages.size(); ++i) {
        const ChatMessage& message = session.messages.at(i);
        const bool assistant = message.role == ChatMessage::Role::assistant;
        // One table per message: a 16-pixel column holds the role mark, and pre-wrap keeps the
        // message's line breaks and spaces.
        html += QStringLiteral(
                    "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\" "
                    "style=\"margin-bottom:10px\"><tr>"
                    "<td width=\"16\" valign=\"top\"><img src=\"mark:%1\" width=\"11\" "
                    "height=\"11\"></td><td style=\"white-space:pre-wrap\">")
                    .arg(assistant ? u"assistant" : u"user");
        // Escaped so the message text shows literally instead of as markup.
        html += message.text.toHtmlEscaped();
        // The link carries the message's index, not its path: the third message links to
        // artifact:2, and artifactClicked looks the path up in the shown session.
        if (message.artifactPath) {
            html += QStringLiteral(
                        "<br><a href=\"artifact:%1\"><img src=\"mark:doc\" "
                        "width=\"11\" height=\"11\"> %2</a>")
                        .arg(QString::number(i),
                             QFileInfo(*message.artifactPath).fileName().toHtmlEscaped());
        }
        html += QStringLiteral("</td></tr></table>");
    }
    return html;
}

QToolButton* iconButton(PanelSymbol symbol, const QColor& colour, const QString& tooltip,
                        const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(panelIcon(symbol, colour));
    button->setToolTip(tooltip);
    // The tooltip doubles as the accessible name.
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}

// A bold title over a line in the secondary colour, at the front of `header`; the scales are of
// the window's font.
std::pair<QLabel*, QLabel*> addTitles(QHBoxLayout& header, QWidget* parent, qreal titleScale,
                                      qreal subtitleScale) {
    // Example scales: 1.1 and 0.85 for the sidebar, 1 and 1 for the detail header.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto* title = new QLabel(parent);
    QFont headline = title->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * titleScale);
    title->setFont(headline);
    auto* subtitle = new QLabel(parent);
    QFont caption = subtitle->font();
    caption.setPointSizeF(caption.pointSizeF() * subtitleScale);
    subtitle->setFont(caption);
    subtitle->setForegroundRole(QPalette::PlaceholderText);
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header.addLayout(titles, 1);
    return {title, subtitle};
}

QLabel* placeholder(const QString& text, const QString& name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

ChatHistoryView::ChatHistoryView(ChatHistoryBrowser& browser, DialogService& dialogs,
                                 FileRevealer& revealer, QColor accent, QWidget* parent)
    : QWidget(parent), browser(browser), dialogs(dialogs), revealer(revealer), accent(accent) {
    setObjectName(QStringLiteral("chatHistoryView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(buildSidebar());
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    row->addWidget(divider);
    row->addWidget(buildDetail(), 1);

    // New sessions rebuild the list, which also restores the selection, and then the detail pane.
    connect(&browser, &ChatHistoryBrowser::sessionsChanged, this, [this] {
        updateList();
        updateDetail();
    });
    connect(&browser, &ChatHistoryBrowser::selectionChanged, this, [this] {
        updateSelection();
        updateDetail();
    });
    updateList();
    updateDetail();
}

QWidget* ChatHistoryView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(240);
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 8, 0);
    QLabel* heading = nullptr;
    // The subtitle label of the titles serves as the session count.
    std::tie(heading, count) = addTitles(*header, sidebar, 1.1, 0.85);
    heading->setText(QStringLiteral("チャット履歴"));
    count->setObjectName(QStringLiteral("sessionCount"));
    const QColor ink = palette().color(QPalette::WindowText);
    QToolButton* reload = iconButton(PanelSymbol::reload, ink, QStringLiteral("再読み込み"),
                                     QStringLiteral("reloadButton"), sidebar);
    connect(reload, &QToolButton::clicked, this, [this] { this->browser.reload(); });
    QToolButton* folder = iconButton(PanelSymbol::folder, ink, QStringLiteral("ログフォルダを開く"),
                                     QStringLiteral("openLogFolderButton"), sidebar);
    connect(folder, &QToolButton::clicked, this,
            [this] { this->revealer.open(QUrl::fromLocalFile(this->browser.logFolder())); });
    QToolButton* clear =
        iconButton(PanelSymbol::trash, QColor(0xd9, 0x3a, 0x30), QStringLiteral("すべて削除"),
                   QStringLiteral("deleteAllButton"), sidebar);
    connect(clear, &QToolButton::clicked, this, &ChatHistoryView::confirmDeleteAll);
    for (QToolButton* button : {reload, folder, clear})
        header->addWidget(button);
    column->addLayout(header);

    listPages = new QStackedWidget(sidebar);
    list = new QListWidget(listPages);
    list->setObjectName(QStringLiteral("sessionList"));
    list->setFrameShape(QFrame::NoFrame);
    list->setItemDelegate(new SessionDelegate(list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    list->viewport()->setBackgroundRole(QPalette::Window);
    // A null item, such as after clearing, deselects in the browser.
    connect(list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        this->browser.select(item ? std::optional<QUuid>(item->data(idRole).toUuid())
                                  : std::nullopt);
    });
    connect(list, &QListWidget::customContextMenuRequested, this,
            &ChatHistoryView::showContextMenu);
    // A double click or Return continues the conversation, Delete removes it; both ask first
    // as the buttons do.
    connect(list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { openSession(item->data(idRole).toUuid()); });
    // The shortcut fires only while the list or a child has focus.
    auto* remove = new QShortcut(QKeySequence::Delete, list);
    remove->setContext(Qt::WidgetWithChildrenShortcut);
    connect(remove, &QShortcut::activated, this, [this] {
        if (QListWidgetItem* item = list->currentItem())
            confirmDelete(item->data(idRole).toUuid());
    });
    listPages->addWidget(list);
    // Page 1 of the list pages is shown when there are no sessions.
    listPages->addWidget(placeholder(QStringLiteral("まだ会話ログがありません"),
                                     QStringLiteral("emptyHistory"), listPages));
    column->addWidget(listPages, 1);
    return sidebar;
}

QWidget* ChatHistoryView::buildDetail() {
    detailPages = new QStackedWidget(this);
    // Page 0 asks the user to pick a session; page 1 is the detail.
    detailPages->addWidget(placeholder(QStringLiteral("左の一覧から会話を選んでね"),
                                       QStringLiteral("noSelection"), detailPages));
    auto* detail = new QWidget(detailPages);
    detail->setObjectName(QStringLiteral("sessionDetail"));
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 0, 10, 0);
    std::tie(detailTitle, detailSubtitle) = addTitles(*header, detail, 1, 1);
    detailTitle->setObjectName(QStringLiteral("detailTitle"));
    detailTitle->setTextInteractionFlags(Qt::TextSelectableByMouse);
    detailSubtitle->setObjectName(QStringLiteral("detailSubtitle"));
    auto* open = new QPushButton(panelIcon(PanelSymbol::openSession, accent),
                                 QStringLiteral("この会話を開く"), detail);
    open->setObjectName(QStringLiteral("openSessionButton"));
    open->setToolTip(QStringLiteral("この会話を現在のチャットに読み込んで続ける"));
    connect(open, &QPushButton::clicked, this, [this] {
        if (this->browser.selectedId())
            openSession(*this->browser.selectedId());
    });
    QToolButton* remove =
        iconButton(PanelSymbol::trash, QColor(0xd9, 0x3a, 0x30), QStringLiteral("この会話を削除"),
                   QStringLiteral("deleteSessionButton"), detail);
    connect(remove, &QToolButton::clicked, this, [this] {
        if (this->browser.selectedId())
            confirmDelete(*this->browser.selectedId());
    });
    header->addWidget(open);
    header->addWidget(remove);
    column->addLayout(header);

    transcript = new Transcript(accent, detail);
    transcript->setObjectName(QStringLiteral("transcript"));
    transcript->setFrameShape(QFrame::NoFrame);
    // Clicks do not navigate the browser; anchorClicked sends them to artifactClicked.
    transcript->setOpenLinks(false);
    transcript->document()->setDocumentMargin(14);
    transcript->viewport()->setBackgroundRole(QPalette::Window);
    connect(transcript, &QTextBrowser::anchorClicked, this, &ChatHistoryView::artifactClicked);
    column->addWidget(transcript, 1);
    detailPages->addWidget(detail);
    return detailPages;
}

void ChatHistoryView::updateList() {
    count->setText(browser.countText());
    // Clearing and refilling would emit currentItemChanged and call browser.select; the blocker
    // holds the signals until the scope ends.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const ChatSession& session : browser.sessions()) {
        auto* item = new QListWidgetItem(session.title(), list);
        item->setData(subtitleRole, session.subtitle());
        item->setData(idRole, session.id);
    }
    listPages->setCurrentIndex(browser.sessions().isEmpty() ? 1 : 0);
    updateSelection();
}

void ChatHistoryView::updateSelection() {
    const QSignalBlocker quiet(list);
    const std::optional<QUuid>& selected = browser.selectedId();
    for (int row = 0; row < list->count(); ++row) {
        // A linear search for the browser's id; without a selection or a match, the current row is
        // reset and the selection cleared.
        if (selected && list->item(row)->data(idRole).toUuid() == *selected) {
            list->setCurrentRow(row);
            return;
        }
    }
    list->setCurrentRow(-1);
    list->clearSelection();
}

void ChatHistoryView::updateDetail() {
    const std::optional<ChatSession> session = browser.selectedSession();
    detailPages->setCurrentIndex(session ? 1 : 0);
    // An equal session skips rebuilding the HTML, which would reset the scroll position; without a
    // session the placeholder shows and shown is kept.
    if (!session || session == shown)
        return;
    // The same id with other content, such as more messages, scrolls to the end after reloading; a
    // different session starts at the top.
    const bool sameSession = shown && shown->id == session->id;
    shown = session;
    detailTitle->setText(session->title());
    detailSubtitle->setText(session->subtitle());
    transcript->setHtml(transcriptHtml(*session));
    if (sameSession)
        transcript->moveCursor(QTextCursor::End);
}

void ChatHistoryView::showContextMenu(QPoint at) {
    QListWidgetItem* item = list->itemAt(at);
    if (!item)
        return;
    const QUuid id = item->data(idRole).toUuid();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sessionMenu"));
    // The menu is freed once it closes; popup does not block.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* open =
        menu->addAction(panelIcon(PanelSymbol::openSession, accent),
                        QStringLiteral("この会話を開く"), this, [this, id] { openSession(id); });
    open->setObjectName(QStringLiteral("openSessionAction"));
    QAction* remove =
        menu->addAction(panelIcon(PanelSymbol::trash, QColor(0xd9, 0x3a, 0x30)),
                        QStringLiteral("この会話を削除"), this, [this, id] { confirmDelete(id); });
    remove->setObjectName(QStringLiteral("deleteSessionAction"));
    menu->popup(list->viewport()->mapToGlobal(at));
}

void ChatHistoryView::openSession(const QUuid& id) {
    // An unknown id returns without asking.
    if (!browser.session(id))
        return;
    auto open = [this, id] {
        // The session is looked up again: the list may have changed while the alert was up.
        const std::optional<ChatSession> session = browser.session(id);
        if (session && onOpen)
            onOpen(*session);
    };
    // Without the callback, or with no current messages, the session opens without a question.
    if (!hasCurrentMessages || !hasCurrentMessages()) {
        open();
        return;
    }
    const Alert alert{QStringLiteral("今の会話からこの会話に切り替えますか？"),
                      QStringLiteral("今の会話は履歴に保存されます。"),
                      {QStringLiteral("切り替える"), QStringLiteral("キャンセル")},
                      1};
    dialogs.ask(window(), alert, this, [open](int choice) {
        // Only the first button opens; any other choice does nothing.
        if (choice == 0)
            open();
    });
}

void ChatHistoryView::confirmDelete(const QUuid& id) {
    const Alert alert{QStringLiteral("この会話を削除しますか？"),
                      QStringLiteral("この操作は取り消せません。"),
                      {QStringLiteral("削除"), QStringLiteral("キャンセル")},
                      1};
    dialogs.ask(window(), alert, this, [this, id](int choice) {
        // Only the first button deletes.
        if (choice == 0)
            browser.deleteSession(id);
    });
}

void ChatHistoryView::confirmDeleteAll() {
    const Alert alert{QStringLiteral("すべての会話ログを削除しますか？"),
                      QStringLiteral("この操作は取り消せません。"),
                      {QStringLiteral("削除"), QStringLiteral("キャンセル")},
                      1};
    dialogs.ask(window(), alert, this, [this](int choice) {
        if (choice == 0)
            browser.deleteAll();
    });
}

void ChatHistoryView::artifactClicked(const QUrl& link) {
    // Other schemes, or a click with no session shown, are ignored.
    if (link.scheme() != artifactScheme || !shown)
        return;
    bool valid = false;
    // The path must parse as an index inside the shown session: artifact:2 gives message 2, and
    // text or an out-of-range number is ignored.
    const qsizetype index = link.path().toLongLong(&valid);
    if (!valid || index < 0 || index >= shown->messages.size())
        return;
    // A message without an artifact path is ignored.
    if (const std::optional<QString>& path = shown->messages.at(index).artifactPath)
        revealer.reveal(*path);
}

}  // namespace kiroa
