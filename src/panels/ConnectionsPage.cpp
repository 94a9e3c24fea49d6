/*
 * Builds the connections settings page: one card per connection taken from the ConnectionsEditor,
 * one grid row per model role with a target combo, a model combo and a result caption, and a
 * status line above the test and save buttons. The widgets never hold state of their own; each
 * edit is passed straight to the editor, and the editor's changed, modelsChanged, testChanged and
 * statusChanged signals redraw the page. Cards are thrown away and rebuilt whenever the connection
 * list changes, while the role rows are created once and refilled. The refreshing flag, shared by
 * refreshRoles, refreshModels and roleEdited, keeps combo updates made by the page itself from
 * being written back as user edits.
 */
#include "panels/ConnectionsPage.h"

#include "connections/ConnectionPresets.h"
#include "connections/ConnectionsEditor.h"
#include "panels/SettingsParts.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kiroa {
namespace {

// The role target combo's data: "" for the gateway, "\x01off" for off, else a connection name.
const QString offItem = QStringLiteral("\x01off");

// An absent problem clears the text as well as hiding the label, so a corrected address leaves no
// stale message behind.
void showProblem(QLabel* label, const std::optional<QString>& problem) {
    label->setText(problem.value_or(QString()));
    label->setVisible(problem.has_value());
}

// Gives each card's widgets distinct object names, e.g. "connectionURL" with index 2 gives
// "connectionURL_2".
QString indexed(const QString& name, int index) {
    return name + u'_' + QString::number(index);
}

}  // namespace

// The switch has no default, so the trailing empty return only covers a value outside the listed
// roles.
QString ConnectionsPage::roleLabel(ModelRole role) {
    switch (role) {
        case ModelRole::light:
            return QStringLiteral("会話（light）");
        case ModelRole::heavy:
            return QStringLiteral("じっくり（heavy）");
        case ModelRole::search:
            return QStringLiteral("ウェブ検索（search）");
        case ModelRole::transcribe:
            return QStringLiteral("音声認識（transcribe）");
        case ModelRole::image:
            return QStringLiteral("画像（image）");
    }
    return {};
}

ConnectionsPage::ConnectionsPage(ConnectionsEditor& editor, QWidget* parent)
    : QWidget(parent), editor(editor) {
    setObjectName(QStringLiteral("connectionsPage"));
    auto* outer = new QVBoxLayout(this);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->addWidget(sectionHeader(QStringLiteral("サービス")));
    column->addWidget(
        caption(QStringLiteral("使っているサービスを登録します。キーは保存すると二度と表示され"
                               "ません。")));
    cards = new QVBoxLayout();
    column->addLayout(cards);
    auto* add = new QPushButton(QStringLiteral("＋ 接続を追加"), content);
    add->setObjectName(QStringLiteral("addConnectionButton"));
    auto* presetMenu = new QMenu(add);
    // Each preset entry only asks the editor to add a connection with that preset id; the page
    // adds no card here itself.
    for (const ConnectionPreset& preset : connectionPresets()) {
        presetMenu->addAction(preset.label, this,
                              [this, id = preset.id] { this->editor.addConnection(id); });
    }
    add->setMenu(presetMenu);
    column->addWidget(add, 0, Qt::AlignLeft);

    column->addSpacing(8);
    column->addWidget(sectionHeader(QStringLiteral("役割ごとの接続とモデル")));
    column->addWidget(caption(
        QStringLiteral("「ゲートウェイ」はこれまでどおり設定ファイルのゲートウェイを使います。")));
    auto* grid = new QGridLayout();
    int gridRow = 0;
    // Every role takes two grid rows, the label and combos on gridRow and the result caption
    // spanning columns 1 and 2 underneath, hence the step of 2; roleRows is indexed by the role's
    // numeric value.
    for (const ModelRole role : allModelRoles) {
        const QString name = modelRoleName(role);
        RoleRow& row = roleRows[size_t(role)];
        row.target = new QComboBox(content);
        row.target->setObjectName(QStringLiteral("roleTarget_") + name);
        row.model = new QComboBox(content);
        row.model->setObjectName(QStringLiteral("roleModel_") + name);
        row.model->setEditable(true);
        row.model->setMinimumContentsLength(14);
        row.result = caption(QString(), QStringLiteral("roleResult_") + name);
        row.result->setVisible(false);
        grid->addWidget(new QLabel(roleLabel(role)), gridRow, 0);
        grid->addWidget(row.target, gridRow, 1);
        grid->addWidget(row.model, gridRow, 2);
        grid->addWidget(row.result, gridRow + 1, 1, 1, 2);
        gridRow += 2;
        // The target combo reacts to activated, which comes from user choices only, but the model
        // combo reacts to currentTextChanged, which also fires on clear and setEditText;
        // roleEdited ignores those while refreshing is set.
        connect(row.target, &QComboBox::activated, this, [this, role] { roleEdited(role); });
        connect(row.model, &QComboBox::currentTextChanged, this,
                [this, role] { roleEdited(role); });
    }
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
    column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    statusLabel = caption(QString(), QStringLiteral("statusLine"));
    statusLabel->setVisible(false);
    outer->addWidget(statusLabel);
    auto* buttons = new QHBoxLayout();
    testButton = new QPushButton(QStringLiteral("接続テスト"), this);
    testButton->setObjectName(QStringLiteral("testButton"));
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("saveButton"));
    save->setDefault(true);
    buttons->addWidget(testButton);
    buttons->addStretch(1);
    buttons->addWidget(save);
    outer->addLayout(buttons);
    connect(testButton, &QPushButton::clicked, this, [this] { this->editor.testConnections(); });
    connect(save, &QPushButton::clicked, this, [this] { this->editor.save(); });

    // A change to the connections also refills the role targets, because their combos list
    // connection names; a models change only refills the model lists.
    connect(&editor, &ConnectionsEditor::changed, this, [this] {
        rebuildConnections();
        refreshRoles();
    });
    connect(&editor, &ConnectionsEditor::modelsChanged, this, [this] {
        rebuildConnections();
        refreshModels();
    });
    connect(&editor, &ConnectionsEditor::testChanged, this, &ConnectionsPage::refreshResults);
    connect(&editor, &ConnectionsEditor::statusChanged, this, [this] {
        statusLabel->setText(this->editor.statusLine());
        statusLabel->setVisible(!this->editor.statusLine().isEmpty());
    });
    // Fills the page once from the editor's current state, before any editor signal arrives.
    rebuildConnections();
    refreshRoles();
}

void ConnectionsPage::rebuildConnections() {
    // Taking item 0 until takeAt returns null empties the layout; the layout item is deleted at
    // once, but its widget only later.
    while (QLayoutItem* item = cards->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The card may be the sender of the signal that led here.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The card's position doubles as the index its handlers capture, so those indexes match the
    // editor's list only while every change to that list is followed by a rebuild.
    for (int i = 0; i < editor.connections().size(); ++i)
        cards->addWidget(connectionCard(i));
}

QWidget* ConnectionsPage::connectionCard(int index) {
    // The draft is read only while the card is built; the handlers capture the index, not this
    // reference.
    const ConnectionDraft& draft = editor.connections()[index];
    auto* card = new QFrame();
    card->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(card);

    auto* name = new QLineEdit(draft.name, card);
    name->setObjectName(indexed(QStringLiteral("connectionName"), index));
    auto* remove = new QPushButton(QStringLiteral("削除"), card);
    remove->setObjectName(indexed(QStringLiteral("removeConnection"), index));
    auto* preset = new QComboBox(card);
    preset->setObjectName(indexed(QStringLiteral("connectionPreset"), index));
    // The first added item becomes current, so a presetId matching no preset leaves the first
    // preset shown.
    for (const ConnectionPreset& choice : connectionPresets()) {
        preset->addItem(choice.label, choice.id);
        if (choice.id == draft.presetId)
            preset->setCurrentIndex(preset->count() - 1);
    }
    auto* address = new QLineEdit(draft.baseURL, card);
    address->setObjectName(indexed(QStringLiteral("connectionURL"), index));
    address->setPlaceholderText(QStringLiteral("https://…/v1"));
    auto* addressProblem = new QLabel(card);
    addressProblem->setObjectName(indexed(QStringLiteral("addressProblem"), index));
    addressProblem->setWordWrap(true);
    addressProblem->setStyleSheet(QStringLiteral("color: #c0392b;"));
    addressProblem->setVisible(false);
    auto* key = new QLineEdit(draft.typedCredential, card);
    key->setObjectName(indexed(QStringLiteral("connectionKey"), index));
    key->setEchoMode(QLineEdit::Password);
    key->setPlaceholderText(draft.storedPlace
                                ? QStringLiteral("保存済み（変えるときだけ入力）")
                                : QStringLiteral("API キー（ローカルのサーバーなら空のまま）"));
    auto* place = caption(draft.storedPlace ? ConnectionsEditor::placeText(*draft.storedPlace)
                                            : QStringLiteral("キーは保存されていません"),
                          indexed(QStringLiteral("credentialPlace"), index));
    auto* fetch = new QPushButton(QStringLiteral("モデル一覧を取得"), card);
    fetch->setObjectName(indexed(QStringLiteral("fetchModels"), index));
    // The caption shows the model problem if there is one, otherwise nothing when no models are
    // known, otherwise the count, e.g. 5 models give the count message with 5.
    const QStringList models = editor.models(draft.name);
    const std::optional<QString> problem = editor.modelProblem(draft.name);
    auto* modelStatus =
        caption(problem            ? *problem
                : models.isEmpty() ? QString()
                                   : QStringLiteral("%1 個のモデルがあります").arg(models.size()),
                indexed(QStringLiteral("modelStatus"), index));

    grid->addWidget(new QLabel(QStringLiteral("名前")), 0, 0);
    grid->addWidget(name, 0, 1);
    grid->addWidget(remove, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("種類")), 1, 0);
    grid->addWidget(preset, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("アドレス")), 2, 0);
    grid->addWidget(address, 2, 1, 1, 2);
    grid->addWidget(addressProblem, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("キー")), 4, 0);
    grid->addWidget(key, 4, 1, 1, 2);
    grid->addWidget(place, 5, 1, 1, 2);
    grid->addWidget(fetch, 6, 1, Qt::AlignLeft);
    grid->addWidget(modelStatus, 7, 1, 1, 2);
    grid->setColumnStretch(1, 1);

    // The name is committed on Enter or focus loss, not per keystroke, and the role rows are
    // refilled because their target combos show connection names.
    connect(name, &QLineEdit::editingFinished, this, [this, index, name] {
        editor.setName(index, name->text());
        refreshRoles();
    });
    connect(remove, &QPushButton::clicked, this, [this, index] { editor.removeConnection(index); });
    connect(preset, &QComboBox::activated, this,
            [this, index, preset] { editor.setPreset(index, preset->currentData().toString()); });
    // Every keystroke reaches the editor, but the address problem is looked up and shown only when
    // editing finishes.
    connect(address, &QLineEdit::textEdited, this,
            [this, index](const QString& text) { editor.setBaseURL(index, text); });
    connect(address, &QLineEdit::editingFinished, this, [this, index, addressProblem] {
        showProblem(addressProblem, editor.addressProblem(index));
    });
    // textEdited fires only for user typing, so the credential prefilled from the draft is not
    // sent back to the editor.
    connect(key, &QLineEdit::textEdited, this,
            [this, index](const QString& text) { editor.setCredential(index, text); });
    connect(fetch, &QPushButton::clicked, this, [this, index] { editor.fetchModels(index); });
    return card;
}

// Refills each target combo as gateway (empty data), one item per connection, then off, and
// selects the item whose data matches the draft. A draft naming a connection that no longer exists
// makes findData return -1, which std::max turns into 0, the gateway item.
void ConnectionsPage::refreshRoles() {
    // clear and setEditText below fire currentTextChanged on the model combo; the flag makes
    // roleEdited ignore them.
    refreshing = true;
    for (const ModelRole role : allModelRoles) {
        const RoleDraft& draft = editor.role(role);
        RoleRow& row = roleRows[size_t(role)];
        row.target->clear();
        row.target->addItem(QStringLiteral("ゲートウェイ"), QString());
        for (const ConnectionDraft& connection : editor.connections())
            row.target->addItem(connection.name, connection.name);
        row.target->addItem(QStringLiteral("オフ"), offItem);
        const QString chosen = draft.target == RoleDraft::Target::off          ? offItem
                               : draft.target == RoleDraft::Target::connection ? draft.connection
                                                                               : QString();
        row.target->setCurrentIndex(std::max(0, row.target->findData(chosen)));
        row.model->setEditText(draft.model);
        // A model can only be chosen when the role goes to a named connection.
        row.model->setEnabled(draft.target == RoleDraft::Target::connection);
    }
    refreshing = false;
    // refreshModels sets and clears the flag itself, so it runs after this one is cleared.
    refreshModels();
}

// Remembers the typed model text because clear empties the edit field, then puts it back after
// refilling the list; roles not going to a connection keep their text over an empty list.
void ConnectionsPage::refreshModels() {
    refreshing = true;
    for (const ModelRole role : allModelRoles) {
        const RoleDraft& draft = editor.role(role);
        RoleRow& row = roleRows[size_t(role)];
        const QString typed = row.model->currentText();
        row.model->clear();
        if (draft.target == RoleDraft::Target::connection)
            row.model->addItems(editor.models(draft.connection));
        row.model->setEditText(typed);
    }
    refreshing = false;
}

// With no result yet, the caption shows the in-progress text only while a test runs and the role
// is not off, and is hidden otherwise; with a result it shows a check or a cross before the
// message, in green or red.
void ConnectionsPage::refreshResults() {
    testButton->setEnabled(!editor.testRunning());
    for (const ModelRole role : allModelRoles) {
        QLabel* label = roleRows[size_t(role)].result;
        const std::optional<RoleCheck> result = editor.testResult(role);
        if (!result) {
            label->setVisible(editor.testRunning() &&
                              editor.role(role).target != RoleDraft::Target::off);
            label->setText(QStringLiteral("テスト中…"));
            label->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
            continue;
        }
        label->setVisible(true);
        label->setText((result->ok ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) +
                       result->message);
        label->setStyleSheet(result->ok ? QStringLiteral("color: #2e7d32;")
                                        : QStringLiteral("color: #c0392b;"));
    }
}

// Builds a fresh draft from the combos: the off sentinel gives off, empty data leaves the draft as
// default-constructed with no connection or model, and any other data names the connection with
// the trimmed model text.
void ConnectionsPage::roleEdited(ModelRole role) {
    if (refreshing)
        return;
    RoleRow& row = roleRows[size_t(role)];
    const QString data = row.target->currentData().toString();
    RoleDraft draft;
    if (data == offItem) {
        draft.target = RoleDraft::Target::off;
    } else if (!data.isEmpty()) {
        draft.target = RoleDraft::Target::connection;
        draft.connection = data;
        draft.model = row.model->currentText().trimmed();
    }
    // Compared before setRole, since afterwards the editor would already hold the new target; only
    // a change of target or connection refills the model lists, so typing a model name leaves the
    // list alone.
    const bool targetChanged = draft.target != editor.role(role).target ||
                               draft.connection != editor.role(role).connection;
    editor.setRole(role, draft);
    row.model->setEnabled(draft.target == RoleDraft::Target::connection);
    if (targetChanged)
        refreshModels();
}

}  // namespace kiroa
