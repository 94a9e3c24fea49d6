/*
 * Assembles the agent window from a top bar, the log, a file list and a bottom bar, and keeps them
 * in step with the WorkspaceAgent and the AgentPanelModel built around it. Agent signals drive
 * updateWorkspace, updateLog and updateRunState, and the model's filesChanged drives updateFiles.
 * User actions go the other way: a chosen folder goes through the dialog service to
 * agent.setWorkspace, requests and stop go through the model, and file opening goes through the
 * revealer. The build functions set the widget pointers that the update functions use, so they run
 * before the connections and the first updates.
 */
#include "panels/AgentPanelView.h"

#include "agent/WorkspaceAgent.h"
#include "panels/AgentPanelParts.h"
#include "panels/DialogService.h"
#include "panels/PanelIcons.h"
#include "platform/FileRevealer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace kiroa {

namespace {

// Orange marks the missing workspace; red is the stop button's background.
const QColor orange(255, 149, 0);
const QColor red(0xd9, 0x3a, 0x30);

QFrame* divider(QFrame::Shape shape, QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The caption font, in the secondary text colour of the desktop's theme.
void setCaption(QLabel* label, QPalette::ColorRole role = QPalette::PlaceholderText) {
    // 0.85 of the label's own font: 13 points becomes 11.05.
    QFont font = QApplication::font(label);
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(role);
}

// The caption font in a colour of its own.
void setCaption(QLabel* label, const QColor& colour) {
    // The new palette sets only WindowText; updateWorkspace resets the palette with QPalette()
    // before it goes back to the role-based caption.
    setCaption(label, QPalette::WindowText);
    QPalette palette;
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

}  // namespace

AgentPanelView::AgentPanelView(WorkspaceAgent& agent, DialogService& dialogs,
                               FileRevealer& revealer, QColor accent, QWidget* parent)
    : QWidget(parent),
      agent(agent),
      panel(agent),
      dialogs(dialogs),
      revealer(revealer),
      accent(accent) {
    setObjectName(QStringLiteral("agentPanelView"));
    setMinimumSize(620, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    column->addWidget(divider(QFrame::HLine, this));
    auto* main = new QHBoxLayout;
    main->setSpacing(0);
    main->addWidget(buildLog(), 1);
    main->addWidget(divider(QFrame::VLine, this));
    main->addWidget(buildFiles());
    column->addLayout(main, 1);
    column->addWidget(divider(QFrame::HLine, this));
    column->addWidget(buildBottom());

    // A workspace change also rechecks the run button, whose enabled state comes from the model's
    // canRun.
    connect(&agent, &WorkspaceAgent::workspaceChanged, this, [this] {
        updateWorkspace();
        updateRunState();
    });
    connect(&agent, &WorkspaceAgent::logChanged, this, &AgentPanelView::updateLog);
    connect(&agent, &WorkspaceAgent::isRunningChanged, this, &AgentPanelView::updateRunState);
    connect(&agent, &WorkspaceAgent::progressTextChanged, this,
            [this] { progress->setText(this->agent.progressText().value_or(QString())); });
    connect(&panel, &AgentPanelModel::filesChanged, this, &AgentPanelView::updateFiles);
    // The first sync shows the agent's current state without waiting for a signal.
    updateWorkspace();
    updateLog();
    updateFiles();
    updateRunState();
}

QWidget* AgentPanelView::buildTopBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 10, 14, 10);
    auto* heading = new QLabel(QStringLiteral("資料作成エージェント"), bar);
    QFont headline = heading->font();
    headline.setWeight(QFont::DemiBold);
    headline.setPointSizeF(headline.pointSizeF() * 1.1);
    heading->setFont(headline);
    row->addWidget(heading);
    workspaceName = new QLabel(bar);
    workspaceName->setObjectName(QStringLiteral("workspaceName"));
    // An Ignored horizontal policy lets the label shrink below its text width; updateWorkspace
    // also elides the name to 220 pixels.
    workspaceName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(workspaceName, 1);
    auto* choose = new QPushButton(QStringLiteral("フォルダを選ぶ"), bar);
    choose->setObjectName(QStringLiteral("chooseFolderButton"));
    connect(choose, &QPushButton::clicked, this, &AgentPanelView::chooseFolder);
    row->addWidget(choose);
    openWorkspace = new QToolButton(bar);
    openWorkspace->setObjectName(QStringLiteral("openWorkspaceButton"));
    openWorkspace->setIcon(panelIcon(PanelSymbol::folder, palette().color(QPalette::WindowText)));
    openWorkspace->setToolTip(QStringLiteral("ファイルマネージャ で開く"));
    openWorkspace->setAccessibleName(openWorkspace->toolTip());
    openWorkspace->setAutoRaise(true);
    // The button is disabled without a workspace by updateWorkspace, and the lambda checks for a
    // workspace again before opening.
    connect(openWorkspace, &QToolButton::clicked, this, [this] {
        if (this->agent.workspace())
            this->revealer.open(QUrl::fromLocalFile(*this->agent.workspace()));
    });
    row->addWidget(openWorkspace);
    return bar;
}

QWidget* AgentPanelView::buildLog() {
    logArea = new QScrollArea(this);
    logArea->setObjectName(QStringLiteral("logArea"));
    logArea->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so rows wrap their text instead of scrolling
    // sideways.
    logArea->setWidgetResizable(true);
    logArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(logArea);
    logRows = new QVBoxLayout(content);
    logRows->setContentsMargins(12, 12, 12, 12);
    logRows->setSpacing(6);
    emptyLog = new QLabel(
        QStringLiteral("やってほしい資料作成を下に入力してね。\n例: 「企画書のたたき台を作って」"),
        content);
    emptyLog->setObjectName(QStringLiteral("emptyLog"));
    emptyLog->setFont(bodyRelativeFont(12));
    emptyLog->setForegroundRole(QPalette::PlaceholderText);
    logRows->addWidget(emptyLog);
    // The trailing stretch keeps rows at the top; updateLog inserts new rows at count() - 1, just
    // before it.
    logRows->addStretch(1);
    logArea->setWidget(content);
    // New rows are laid out a moment after they are added: the slide follows the growing range
    // until it arrives.
    QScrollBar* bar = logArea->verticalScrollBar();
    // Animates the scroll bar's value property over 250 ms.
    slide = new QPropertyAnimation(bar, "value", this);
    slide->setDuration(250);
    // Once the slide arrives, later range changes, such as from a resize, no longer pull the view
    // down.
    connect(slide, &QPropertyAnimation::finished, this, [this] { followEnd = false; });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (followEnd)
            slideToEnd();
    });
    return logArea;
}

QWidget* AgentPanelView::buildFiles() {
    auto* side = new QWidget(this);
    side->setFixedWidth(200);
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(10, 0, 6, 0);
    auto* title = new QLabel(QStringLiteral("ファイル"), side);
    setCaption(title, QPalette::WindowText);
    header->addWidget(title, 1);
    auto* refresh = new QToolButton(side);
    refresh->setObjectName(QStringLiteral("refreshFilesButton"));
    refresh->setIcon(panelIcon(PanelSymbol::reload, palette().color(QPalette::WindowText)));
    refresh->setAutoRaise(true);
    connect(refresh, &QToolButton::clicked, &panel, &AgentPanelModel::refreshFiles);
    header->addWidget(refresh);
    column->addLayout(header);

    // Page 0 is the list and page 1 the empty label; updateFiles picks between them by index.
    filePages = new QStackedWidget(side);
    fileList = new QListWidget(filePages);
    fileList->setObjectName(QStringLiteral("fileList"));
    fileList->setFrameShape(QFrame::NoFrame);
    // Middle elision keeps both the start of a long name and its extension.
    fileList->setTextElideMode(Qt::ElideMiddle);
    fileList->setUniformItemSizes(true);
    fileList->setSpacing(1);
    const QFont small = bodyRelativeFont(11);
    fileList->setFont(small);
    fileList->viewport()->setBackgroundRole(QPalette::Window);
    connect(fileList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { panel.openFile(item->text(), revealer); });
    filePages->addWidget(fileList);
    auto* none = new QLabel(QStringLiteral("（まだありません）"), filePages);
    none->setObjectName(QStringLiteral("noFiles"));
    none->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    none->setContentsMargins(10, 4, 10, 0);
    none->setForegroundRole(QPalette::PlaceholderText);
    none->setFont(small);
    filePages->addWidget(none);
    column->addWidget(filePages, 1);
    return side;
}

QWidget* AgentPanelView::buildBottom() {
    auto* bottom = new QWidget(this);
    auto* column = new QVBoxLayout(bottom);
    column->setContentsMargins(14, 8, 14, 8);
    column->setSpacing(6);

    progressRow = new QWidget(bottom);
    progressRow->setObjectName(QStringLiteral("progressRow"));
    auto* progressLine = new QHBoxLayout(progressRow);
    progressLine->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar(progressRow);
    // A range of 0 to 0 makes QProgressBar a busy indicator with no value.
    spinner->setRange(0, 0);
    spinner->setFixedSize(60, 8);
    spinner->setTextVisible(false);
    progressLine->addWidget(spinner);
    progress = new QLabel(progressRow);
    progress->setObjectName(QStringLiteral("progressText"));
    setCaption(progress);
    progressLine->addWidget(progress, 1);
    column->addWidget(progressRow);

    // Shown only while there is no workspace; updateWorkspace toggles it.
    hintRow = new QWidget(bottom);
    hintRow->setObjectName(QStringLiteral("workspaceHint"));
    auto* hintLine = new QHBoxLayout(hintRow);
    hintLine->setContentsMargins(0, 0, 0, 0);
    auto* arrow = new QLabel(hintRow);
    arrow->setPixmap(tintedSymbol(PanelSymbol::arrowUp, orange, 12, devicePixelRatioF()));
    hintLine->addWidget(arrow);
    auto* hint = new QLabel(QStringLiteral("まずワークスペースを選択してください"), hintRow);
    setCaption(hint, orange);
    hintLine->addWidget(hint);
    auto* choose = new QPushButton(QStringLiteral("フォルダを選ぶ"), hintRow);
    choose->setObjectName(QStringLiteral("hintChooseFolderButton"));
    QFont small = choose->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    choose->setFont(small);
    connect(choose, &QPushButton::clicked, this, &AgentPanelView::chooseFolder);
    hintLine->addWidget(choose);
    hintLine->addStretch(1);
    column->addWidget(hintRow);

    auto* inputLine = new QHBoxLayout;
    inputLine->setSpacing(8);
    input = new TaskInput(bottom);
    connect(input, &TaskInput::submitted, this, &AgentPanelView::submit);
    // Each edit rechecks whether the typed text can run.
    connect(input, &QPlainTextEdit::textChanged, this, &AgentPanelView::updateRunState);
    inputLine->addWidget(input, 1);
    runButton = new QPushButton(QStringLiteral("実行"), bottom);
    runButton->setObjectName(QStringLiteral("runButton"));
    runButton->setDefault(true);
    connect(runButton, &QPushButton::clicked, this, &AgentPanelView::submit);
    inputLine->addWidget(runButton, 0, Qt::AlignBottom);
    // Run and stop share one spot: updateRunState shows exactly one of them.
    stopButton =
        new QPushButton(panelIcon(PanelSymbol::stop, Qt::white), QStringLiteral("停止"), bottom);
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setToolTip(QStringLiteral("実行中の処理を停止"));
    QPalette destructive = stopButton->palette();
    destructive.setColor(QPalette::Button, red);
    destructive.setColor(QPalette::ButtonText, Qt::white);
    stopButton->setPalette(destructive);
    connect(stopButton, &QPushButton::clicked, &panel, &AgentPanelModel::stop);
    inputLine->addWidget(stopButton, 0, Qt::AlignBottom);
    column->addLayout(inputLine);
    return bottom;
}

void AgentPanelView::chooseFolder() {
    // The dialog starts at the current workspace, or at home without one.
    const QString start = agent.workspace().value_or(QDir::homePath());
    dialogs.chooseFolder(
        window(),
        QStringLiteral(
            "エージェントが資料を作成するフォルダを選んでください（新規フォルダも作成できます）"),
        QStringLiteral("このフォルダで作業"), start, this,
        [this](const std::optional<QString>& folder) {
            // No folder means the dialog was cancelled, and the workspace stays as it was.
            if (!folder)
                return;
            // The model hears the change and lists the new folder.
            agent.setWorkspace(*folder);
        });
}

void AgentPanelView::submit() {
    // The text is cleared only when the model accepts the run.
    if (panel.run(input->toPlainText()))
        input->clear();
}

void AgentPanelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Files made outside the app appear each time the window is shown.
    panel.refreshFiles();
}

void AgentPanelView::updateWorkspace() {
    const std::optional<QString>& folder = agent.workspace();
    if (folder) {
        // Resets the orange palette left by the no-workspace branch.
        workspaceName->setPalette(QPalette());
        setCaption(workspaceName);
        const QString name = QFileInfo(*folder).fileName();
        // QFileInfo gives an empty name for a path such as "/", so the whole path is shown then;
        // "/home/a/docs" shows "docs".
        workspaceName->setText(workspaceName->fontMetrics().elidedText(
            name.isEmpty() ? *folder : name, Qt::ElideMiddle, 220));
        workspaceName->setToolTip(*folder);
    } else {
        setCaption(workspaceName, orange);
        workspaceName->setText(QStringLiteral("ワークスペース未選択"));
        workspaceName->setToolTip({});
    }
    openWorkspace->setEnabled(folder.has_value());
    hintRow->setVisible(!folder);
}

void AgentPanelView::updateLog() {
    // The agent's log only grows: rows are added for the new entries.
    const QList<AgentLogEntry>& log = agent.log();
    emptyLog->setVisible(log.isEmpty());
    // Nothing new means no rows to add and no slide to start.
    if (log.size() == shownEntries)
        return;
    QWidget* content = logArea->widget();
    // shownEntries advances with each inserted row, so the next call starts after the last row
    // shown.
    for (; shownEntries < log.size(); ++shownEntries)
        logRows->insertWidget(logRows->count() - 1,
                              new AgentLogRow(log.at(shownEntries), accent, content));
    // The flag makes rangeChanged keep sliding as the new rows are laid out.
    followEnd = true;
    slideToEnd();
}

void AgentPanelView::slideToEnd() {
    QScrollBar* bar = logArea->verticalScrollBar();
    // The slide restarts from the current position, so repeated calls never jump back to an older
    // start value.
    slide->stop();
    slide->setStartValue(bar->value());
    slide->setEndValue(bar->maximum());
    slide->start();
}

void AgentPanelView::updateFiles() {
    // The list is rebuilt in full from the model each time.
    fileList->clear();
    for (const QString& file : panel.files()) {
        auto* item = new QListWidgetItem(file, fileList);
        item->setToolTip(file);
    }
    // Index 1 is the empty label.
    filePages->setCurrentIndex(panel.files().isEmpty() ? 1 : 0);
}

void AgentPanelView::updateRunState() {
    const bool running = agent.isRunning();
    progressRow->setVisible(running);
    progress->setText(agent.progressText().value_or(QString()));
    runButton->setVisible(!running);
    stopButton->setVisible(running);
    // The run button is enabled only when the model accepts the current text.
    runButton->setEnabled(panel.canRun(input->toPlainText()));
}

}  // namespace kiroa
