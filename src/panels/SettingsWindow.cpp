/*
 * Builds the settings window: a tab bar over a stack of scrolled pages, an error line, and a
 * Cancel/Save row. The constructor copies the configuration and persona into `edits`, a
 * SettingsForm. Each control writes its changes back into `edits` from its signal, and nothing
 * reaches disk until save(). save() hands `edits` to SettingsForm::save, then updates
 * start-at-login when the checkbox has changed. `finished` makes sure at most one of saved or
 * cancelled is emitted per window.
 */
#include "panels/SettingsWindow.h"

#include "config/AppConfig.h"
#include "panels/DialogService.h"
#include "panels/MenuPanelModel.h"
#include "panels/SettingsParts.h"
#include "persona/PersonaStore.h"
#include "platform/LoginStart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace kiroa {

namespace {

constexpr QSize windowSize(480, 520);

QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(8);
    return layout;
}

// The text is selectable by mouse, so notes, dreams and paths can be copied.
QLabel* wrapped(const QString& text, const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

}  // namespace

SettingsWindow::SettingsWindow(const AppConfig& config, Sources sources, SettingsTab tab,
                               QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      paths(sources.paths),
      persona(sources.persona),
      dialogs(sources.dialogs),
      listening(std::move(sources.listening)),
      edits(SettingsForm::from(config, sources.persona.data())),
      tabs(new QTabBar(this)),
      pages(new QStackedWidget(this)),
      errorLine(new QLabel(this)),
      loginStart(sources.loginStart),
      startsAtLogin(loginStart && loginStart->enabled()),
      startAtLogin(startsAtLogin) {
    setObjectName(QStringLiteral("settingsWindow"));
    setWindowTitle(QStringLiteral("設定"));
    setFixedSize(windowSize);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 12);
    layout->setSpacing(8);
    tabs->setObjectName(QStringLiteral("settingsTabs"));
    tabs->setExpanding(false);
    tabs->setDrawBase(false);
    layout->addWidget(tabs, 0, Qt::AlignHCenter);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    pages->setObjectName(QStringLiteral("settingsPages"));
    layout->addWidget(pages, 1);

    // The persona is read once, here. The memory notes and dreams listed on the persona page come
    // from this snapshot.
    const PersonaData facts = persona.data();
    addPage(buildGeneral());
    addPage(buildPersona(facts));
    addPage(buildVoice());
    addPage(buildAgent());
    // Tabs are added after their pages and in SettingsTab order, so tab index i shows page i.
    // currentTab and setCurrentTab convert directly between a tab index and a SettingsTab, so this
    // order has to match the enum.
    for (const SettingsTab each :
         {SettingsTab::general, SettingsTab::persona, SettingsTab::voice, SettingsTab::agent})
        tabs->addTab(tabTitle(each));
    // When there is no connections page there are four tabs, and setCurrentTab sends a request for
    // the connections tab to the first one.
    if (sources.connectionsPage) {
        pages->addWidget(sources.connectionsPage);
        tabs->addTab(tabTitle(SettingsTab::connections));
    }
    connect(tabs, &QTabBar::currentChanged, pages, &QStackedWidget::setCurrentIndex);

    auto* line2 = new QFrame(this);
    line2->setFrameShape(QFrame::HLine);
    layout->addWidget(line2);
    errorLine->setObjectName(QStringLiteral("settingsError"));
    errorLine->setWordWrap(true);
    errorLine->setStyleSheet(QStringLiteral("color: #d9534f;"));
    errorLine->setContentsMargins(18, 0, 18, 0);
    errorLine->hide();
    layout->addWidget(errorLine);
    // The 接続 tab saves with its own button; this row saves the other four.
    buttonRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(18, 0, 18, 0);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), buttonRow);
    cancel->setObjectName(QStringLiteral("settingsCancel"));
    cancel->setFlat(true);
    auto* saveButton = new QPushButton(QStringLiteral("保存"), buttonRow);
    saveButton->setObjectName(QStringLiteral("settingsSave"));
    saveButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(saveButton);
    layout->addWidget(buttonRow);
    // Cancel only closes the window; closeEvent then emits cancelled.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(saveButton, &QPushButton::clicked, this, &SettingsWindow::save);
    // The connections tab saves with its own button, so this row is hidden while that tab is
    // showing.
    connect(tabs, &QTabBar::currentChanged, this,
            [this] { buttonRow->setVisible(currentTab() != SettingsTab::connections); });

    // The stack is set directly as well as the tab bar. If the requested index is already the
    // current tab, currentChanged does not fire, and the stack would not follow.
    setCurrentTab(tab);
    // Focus goes to the window, whose focus proxy is the name field set in buildGeneral.
    if (tab == SettingsTab::general)
        setFocus();
}

QString SettingsWindow::tabTitle(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::general:
            return QStringLiteral("一般");
        case SettingsTab::persona:
            return QStringLiteral("パーソナライズ");
        case SettingsTab::voice:
            return QStringLiteral("音声");
        case SettingsTab::agent:
            return QStringLiteral("エージェント");
        case SettingsTab::connections:
            return QStringLiteral("接続");
    }
    return {};
}

QString SettingsWindow::heightText(int height) {
    return QStringLiteral("マスコットの大きさ: %1 px").arg(height);
}

// There are three cases: no label means no hotkey is set; `global` means the key is heard in every
// application; otherwise the key is heard only while a window of this application has focus.
QString SettingsWindow::listeningText(const HotkeyListening& listening) {
    if (!listening.label)
        return QStringLiteral("いまはホットキーを使わない設定です。");
    const QString key = QStringLiteral("いま聞いているキー: ") + *listening.label + u'\n';
    if (listening.global)
        return key + QStringLiteral(
                         "このデスクトップ（X11）では、どのアプリを使っていても"
                         "押している間の声を聞き取ります。");
    return key + QStringLiteral(
                     "Wayland のセッションでは、Kiroa のウィンドウにフォーカスが"
                     "ある間だけ聞き取れます（グローバルショートカットの対応待ち）。");
}

SettingsTab SettingsWindow::currentTab() const {
    // currentIndex is −1 while the bar has no tabs, and max turns that into the first tab.
    return SettingsTab(std::max(0, tabs->currentIndex()));
}

void SettingsWindow::setCurrentTab(SettingsTab tab) {
    // A tab without a page, such as connections when none was given, falls back to index 0.
    const int index = int(tab) < tabs->count() ? int(tab) : 0;
    tabs->setCurrentIndex(index);
    pages->setCurrentIndex(index);
}

QWidget* SettingsWindow::addPage(QWidget* page) {
    // Each page sits in a resizable scroll area with no horizontal bar. Long pages therefore
    // scroll vertically, and wrapped labels keep to the window's width.
    auto* scroll = new QScrollArea(pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(page);
    pages->addWidget(scroll);
    return scroll;
}

// The member pointer picks which string of `edits` the field starts from and overwrites on every
// keystroke. For example, &SettingsForm::userName ties the field to edits.userName.
QLineEdit* SettingsWindow::personaField(QLayout& layout, const QString& label,
                                        const QString& placeholder, QString SettingsForm::*member,
                                        const QString& objectName) {
    // The field is created without a parent; addWidget reparents it to the page.
    auto* field = new PersonaField(label, placeholder, edits.*member, objectName);
    layout.addWidget(field);
    connect(field->field(), &QLineEdit::textChanged, this,
            [this, member](const QString& text) { edits.*member = text; });
    return field->field();
}

QWidget* SettingsWindow::buildGeneral() {
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    layout->addWidget(sectionHeader(QStringLiteral("キャラクター")));
    QLineEdit* name = personaField(*layout, QStringLiteral("名前"), QStringLiteral("キロア"),
                                   &SettingsForm::personaName, QStringLiteral("settingsName"));
    // Focusing the window therefore focuses the name field.
    setFocusProxy(name);

    auto* heightLabel = new QLabel(heightText(edits.mascotHeight), page);
    heightLabel->setObjectName(QStringLiteral("settingsHeightLabel"));
    layout->addWidget(heightLabel);
    auto* slider = new QSlider(Qt::Horizontal, page);
    slider->setObjectName(QStringLiteral("settingsHeight"));
    slider->setRange(SettingsForm::minHeight, SettingsForm::maxHeight);
    slider->setSingleStep(SettingsForm::heightStep);
    slider->setPageStep(SettingsForm::heightStep * 4);
    slider->setTickInterval(SettingsForm::heightStep);
    slider->setValue(edits.mascotHeight);
    // The value is snapped to a step of 10. Dragging to 237 snaps to 240, and setValue(240)
    // re-enters this slot, which then stores 240 and updates the label. The first call returns
    // early, so 237 never reaches `edits`.
    connect(slider, &QSlider::valueChanged, this, [this, slider, heightLabel](int value) {
        // Dragging passes every pixel value; the slider rests only on steps of 10.
        const int snapped = SettingsForm::snapHeight(value);
        if (snapped != value) {
            slider->setValue(snapped);
            return;
        }
        edits.mascotHeight = snapped;
        heightLabel->setText(heightText(snapped));
    });
    layout->addWidget(slider);
    layout->addWidget(caption(QStringLiteral("名前・大きさの変更は、次回起動時に反映されます。")));
    auto* restart = new QPushButton(QStringLiteral("今すぐ再起動して反映…"), page);
    restart->setObjectName(QStringLiteral("settingsRestart"));
    connect(restart, &QPushButton::clicked, this, &SettingsWindow::restartRequested);
    layout->addWidget(restart, 0, Qt::AlignLeft);
    // The checkbox exists only when there is a login-start helper, and save() checks for it again.
    if (loginStart) {
        layout->addSpacing(8);
        auto* atLogin = new QCheckBox(QStringLiteral("ログイン時に起動"), page);
        atLogin->setObjectName(QStringLiteral("settingsStartAtLogin"));
        atLogin->setChecked(startAtLogin);
        connect(atLogin, &QCheckBox::toggled, this, [this](bool on) { startAtLogin = on; });
        layout->addWidget(atLogin);
    }
    layout->addStretch(1);
    return page;
}

QWidget* SettingsWindow::buildPersona(const PersonaData& facts) {
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    layout->addWidget(sectionHeader(QStringLiteral("あなたのこと（キロアが使う）")));
    personaField(*layout, QStringLiteral("呼び名"), QStringLiteral("例: さくらちゃん"),
                 &SettingsForm::userName, QStringLiteral("personaUserName"));
    personaField(*layout, QStringLiteral("好きな場所"), QStringLiteral("例: 図書館、海辺のカフェ"),
                 &SettingsForm::favoritePlace, QStringLiteral("personaFavoritePlace"));
    personaField(*layout, QStringLiteral("興味のある分野"),
                 QStringLiteral("例: プログラミング、音楽"), &SettingsForm::interests,
                 QStringLiteral("personaInterests"));
    personaField(*layout, QStringLiteral("好きな話題"), QStringLiteral("例: アニメ、料理"),
                 &SettingsForm::favoriteTopics, QStringLiteral("personaFavoriteTopics"));
    personaField(*layout, QStringLiteral("ちょっとした悩み"), QStringLiteral("例: 夜更かしが多い"),
                 &SettingsForm::currentWorry, QStringLiteral("personaCurrentWorry"));

    layout->addSpacing(8);
    layout->addWidget(sectionHeader(QStringLiteral("キロアが読み取ったこと（自動更新）")));
    if (facts.memoryNotes.isEmpty())
        layout->addWidget(caption(QStringLiteral("まだ記録がないよ。もっと話してね🌸"),
                                  QStringLiteral("memoryEmpty")));
    // Each note gets an indexed object name: memoryNote_0, memoryNote_1, and so on.
    for (qsizetype i = 0; i < facts.memoryNotes.size(); ++i)
        layout->addWidget(wrapped(QStringLiteral("・") + facts.memoryNotes[i],
                                  QStringLiteral("memoryNote_%1").arg(i), page));

    if (!facts.dreamLog.isEmpty()) {
        layout->addSpacing(8);
        auto* header = sectionHeader(QStringLiteral("夢の記録"));
        header->setObjectName(QStringLiteral("dreamsHeader"));
        layout->addWidget(header);
        const QList<DreamRow> dreams = dreamRows(facts.dreamLog);
        for (qsizetype i = 0; i < dreams.size(); ++i) {
            auto* box = new QFrame(page);
            box->setObjectName(QStringLiteral("dreamBox_%1").arg(i));
            // The style sheet is scoped to the box's own object name, so the tint and rounded
            // corners do not spread to the caption and text inside.
            box->setStyleSheet(QStringLiteral("#dreamBox_%1 { background: rgba(150, 110, 220, 30);"
                                              " border-radius: 8px; }")
                                   .arg(i));
            auto* inside = new QVBoxLayout(box);
            inside->setContentsMargins(8, 8, 8, 8);
            inside->setSpacing(3);
            inside->addWidget(caption(dreams[i].dateText, QString(), box));
            inside->addWidget(wrapped(dreams[i].full, QStringLiteral("dreamText_%1").arg(i), box));
            layout->addWidget(box);
        }
    }
    layout->addStretch(1);
    return page;
}

QWidget* SettingsWindow::buildVoice() {
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    layout->addWidget(sectionHeader(QStringLiteral("音声入力（プッシュトーク）")));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("ホットキー"), page));
    auto* picker = new QComboBox(page);
    picker->setObjectName(QStringLiteral("settingsHotkey"));
    for (const HotkeyChoice& choice : hotkeyChoices())
        picker->addItem(choice.label, choice.value);
    // findData returns −1 when the stored value is not among the choices; max then selects the
    // first choice.
    picker->setCurrentIndex(std::max(0, picker->findData(edits.voiceHotkey)));
    connect(picker, &QComboBox::currentIndexChanged, this,
            [this, picker] { edits.voiceHotkey = picker->currentData().toString(); });
    row->addWidget(picker, 1);
    layout->addLayout(row);
    layout->addWidget(caption(QStringLiteral("ホットキーは保存すると即時反映されます。")));
    // The listening text is worked out once, when the window is built.
    layout->addWidget(wrapped(listeningText(listening), QStringLiteral("settingsListening"), page));
    layout->addSpacing(8);
    personaField(*layout, QStringLiteral("認識ヒント（固有名詞をカンマ区切りで）"),
                 QStringLiteral("例: キロア, みるたす, Kiroa"), &SettingsForm::voiceHints,
                 QStringLiteral("settingsHints"));
    layout->addStretch(1);
    return page;
}

QWidget* SettingsWindow::buildAgent() {
    auto* page = new QWidget;
    QVBoxLayout* layout = pageLayout(page);
    layout->addWidget(sectionHeader(QStringLiteral("資料作成エージェント")));
    layout->addWidget(new QLabel(QStringLiteral("生成物の保存先"), page));
    auto* row = new QHBoxLayout;
    // The label is kept as a member so that chooseFolder can update it.
    outputDirLabel = wrapped(edits.outputDir, QStringLiteral("settingsOutputDir"), page);
    row->addWidget(outputDirLabel, 1);
    auto* change = new QPushButton(QStringLiteral("変更…"), page);
    change->setObjectName(QStringLiteral("settingsChooseFolder"));
    connect(change, &QPushButton::clicked, this, &SettingsWindow::chooseFolder);
    row->addWidget(change);
    layout->addLayout(row);
    layout->addWidget(caption(QStringLiteral("保存先の変更は、次回起動時に反映されます。")));
    layout->addStretch(1);
    return page;
}

void SettingsWindow::chooseFolder() {
    dialogs.chooseFolder(this, QStringLiteral("生成物の保存先を選択"), QStringLiteral("選択"),
                         edits.outputDir, this, [this](std::optional<QString> folder) {
                             // An empty result means no folder was chosen, so the current path
                             // stays.
                             if (!folder)
                                 return;
                             edits.outputDir = *folder;
                             outputDirLabel->setText(*folder);
                         });
}

void SettingsWindow::save() {
    // On failure the message is shown and the window stays open with every edit intact.
    if (const std::optional<QString> problem = edits.save(paths, persona)) {
        errorLine->setText(*problem);
        errorLine->show();
        return;
    }
    // Start-at-login is changed only when the checkbox differs from the state recorded at opening
    // or at the last successful change. The configuration and persona have already been written by
    // this point.
    if (loginStart && startAtLogin != startsAtLogin) {
        if (!loginStart->setEnabled(startAtLogin)) {
            errorLine->setText(QStringLiteral(
                "ログイン時の起動を設定できませんでした（自動起動フォルダに書き込めません）"));
            errorLine->show();
            return;
        }
        // The new state is recorded so that a later save does not apply the same change again.
        startsAtLogin = startAtLogin;
    }
    // `finished` is set before close(), so closeEvent does not also emit cancelled.
    finished = true;
    emit saved(edits.savedName());
    close();
}

void SettingsWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Return does nothing on the connections tab, where the shared button row is hidden.
            if (buttonRow->isVisible())
                save();
            break;
        case Qt::Key_Escape:
            close();
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    // Handled keys are accepted so that they go no further.
    event->accept();
}

void SettingsWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close that comes before any successful save is reported as cancelled, and only once,
    // however many close events follow.
    if (!finished) {
        finished = true;
        emit cancelled();
    }
}

}  // namespace kiroa
