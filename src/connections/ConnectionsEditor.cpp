/*
 * Keeps the connections page's editable state apart from any widget: connection drafts, one role
 * draft per model role, fetched model lists, test results and a status line. load() reads the file
 * and keyring into drafts, and the setters edit them. save() validates, hands the routing and the
 * typed credentials to saveConnections, then calls load() again so the drafts match what was
 * stored. Each coroutine holds a QPointer and returns after an await if the editor was destroyed
 * meanwhile. Model lists and problems are keyed by connection name, roles by their ModelRole
 * index.
 */
#include "connections/ConnectionsEditor.h"

#include "connections/ConnectionPresets.h"
#include "platform/SecretStore.h"

#include <QPointer>

namespace kiroa {

ConnectionsEditor::ConnectionsEditor(SecretStore& keyring, AppPaths paths, ConnectionProbe probe,
                                     QObject* parent)
    : QObject(parent), keyring(keyring), paths(std::move(paths)), probe(probe) {}

QCoro::Task<> ConnectionsEditor::load() {
    QPointer<ConnectionsEditor> self(this);
    const AppConfig file = AppConfig::load(paths);
    AppConfig fromFile = file;
    const AppConfig resolved = co_await withKeyringCredentials(std::move(fromFile), keyring);
    if (!self)
        co_return;
    gateway = resolved;
    drafts.clear();
    // Drafts follow the file's connections only; the merged config is consulted just for each
    // token.
    for (auto it = file.routing.connections.cbegin(); it != file.routing.connections.cend(); ++it) {
        ConnectionDraft draft{.name = it.key(),
                              .presetId = presetForURL(it->baseURL).id,
                              .baseURL = it->baseURL,
                              .typedCredential = QString(),
                              .storedPlace = std::nullopt,
                              .storedCredential = QString()};
        const std::optional<QString> token = resolved.routing.connections.value(it.key()).token;
        if (token) {
            draft.storedCredential = *token;
            // A token in the file entry itself means the file holds it; one that appears only
            // after the keyring merge came from the keyring.
            draft.storedPlace = it->token ? CredentialPlace::file : CredentialPlace::keyring;
        }
        drafts.append(draft);
    }
    for (const ModelRole role : allModelRoles) {
        const auto entry = file.routing.roles.constFind(modelRoleName(role));
        RoleDraft draft;
        // A role with no entry in the file keeps the default draft, which targets the gateway.
        if (entry != file.routing.roles.cend()) {
            draft.target = entry->off ? RoleDraft::Target::off : RoleDraft::Target::connection;
            draft.connection = entry->connection;
            draft.model = entry->model;
        }
        roles[size_t(role)] = draft;
    }
    emit changed();
}

int ConnectionsEditor::addConnection(const QString& presetId) {
    const ConnectionPreset& preset = presetWithId(presetId);
    QString name = preset.suggestedName;
    // Picks the first free name: with "openai" taken the new draft is "openai2", and with that
    // taken too, "openai3".
    for (int n = 2; draftNamed(name); ++n)
        name = preset.suggestedName + QString::number(n);
    drafts.append(ConnectionDraft{.name = name,
                                  .presetId = preset.id,
                                  .baseURL = preset.baseURL,
                                  .typedCredential = QString(),
                                  .storedPlace = std::nullopt,
                                  .storedCredential = QString()});
    emit changed();
    return int(drafts.size()) - 1;
}

void ConnectionsEditor::removeConnection(int index) {
    if (index < 0 || index >= drafts.size())
        return;
    const QString name = drafts.takeAt(index).name;
    // Roles that pointed at the removed connection go back to the default gateway target, so
    // save() will not refuse them for naming a missing connection.
    for (RoleDraft& role : roles) {
        if (role.target == RoleDraft::Target::connection && role.connection == name)
            role = RoleDraft{};
    }
    emit changed();
}

void ConnectionsEditor::setPreset(int index, const QString& presetId) {
    const ConnectionPreset& preset = presetWithId(presetId);
    drafts[index].presetId = preset.id;
    if (!preset.baseURL.isEmpty())
        drafts[index].baseURL = preset.baseURL;
    emit changed();
}

void ConnectionsEditor::setBaseURL(int index, const QString& baseURL) {
    // Emits no changed(); the same holds for setName and setCredential.
    drafts[index].baseURL = baseURL.trimmed();
}

void ConnectionsEditor::setName(int index, const QString& name) {
    const QString old = drafts[index].name;
    drafts[index].name = name.trimmed();
    // Roles bound to the old name follow the rename, so they still point at this connection.
    for (RoleDraft& role : roles) {
        if (role.target == RoleDraft::Target::connection && role.connection == old)
            role.connection = drafts[index].name;
    }
}

void ConnectionsEditor::setCredential(int index, const QString& credential) {
    drafts[index].typedCredential = credential.trimmed();
}

void ConnectionsEditor::setRole(ModelRole role, RoleDraft draft) {
    roles[size_t(role)] = std::move(draft);
}

std::optional<QString> ConnectionsEditor::addressProblem(int index) const {
    const ConnectionDraft& draft = drafts[index];
    if (isServiceURL(draft.baseURL))
        return std::nullopt;
    return QStringLiteral("「") + draft.name +
           QStringLiteral(
               "」のアドレスは http:// か https:// で始まり、ホスト名を含む必要があり"
               "ます。");
}

QString ConnectionsEditor::placeText(CredentialPlace place) {
    return place == CredentialPlace::keyring
               ? QStringLiteral("キーはデスクトップのキーリングに保存されています")
               : QStringLiteral("キーは設定ファイル（本人だけが読める 0600）に保存されています");
}

std::optional<QString> ConnectionsEditor::modelProblem(const QString& connection) const {
    const auto found = modelProblems.constFind(connection);
    if (found == modelProblems.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<> ConnectionsEditor::fetchModels(int index) {
    QPointer<ConnectionsEditor> self(this);
    // value() returns an empty draft for an out-of-range index, and its empty name ends the call.
    // The draft is a copy, so edits made while the request is out do not affect it: results go
    // under the name the fetch began with.
    const ConnectionDraft draft = drafts.value(index);
    if (draft.name.isEmpty())
        co_return;
    if (const std::optional<QString> problem = addressProblem(index)) {
        modelProblems.insert(draft.name, *problem);
        emit modelsChanged();
        co_return;
    }
    // Uses the typed credential if there is one, else the stored one, so a freshly typed key can
    // be tried before saving.
    LLMEndpoint connection{draft.baseURL, draft.credential(), QString(), false};
    const ModelList list = co_await probe.fetchModels(std::move(connection));
    if (!self)
        co_return;
    modelLists.insert(draft.name, list.models);
    // A successful fetch clears an earlier problem; the list is stored even when a problem came
    // back.
    if (list.problem)
        modelProblems.insert(draft.name, *list.problem);
    else
        modelProblems.remove(draft.name);
    emit modelsChanged();
}

const ConnectionDraft* ConnectionsEditor::draftNamed(const QString& name) const {
    for (const ConnectionDraft& draft : drafts) {
        if (draft.name == name)
            return &draft;
    }
    return nullptr;
}

LLMEndpoint ConnectionsEditor::endpointFor(ModelRole role) const {
    const RoleDraft& draft = roles[size_t(role)];
    const QString name = modelRoleName(role);
    // Gateway roles ask for the role's name as the model. Connection roles use the chosen model,
    // or the role name when none was chosen. A connection that no longer exists is handled like
    // off.
    switch (draft.target) {
        case RoleDraft::Target::gateway:
            return LLMEndpoint{gateway.gatewayBaseURL.value_or(QString()),
                               gateway.gatewayToken.value_or(QString()), name, true};
        case RoleDraft::Target::connection:
            if (const ConnectionDraft* connection = draftNamed(draft.connection)) {
                return LLMEndpoint{connection->baseURL, connection->credential(),
                                   draft.model.isEmpty() ? name : draft.model, false};
            }
            break;
        case RoleDraft::Target::off:
            break;
    }
    return LLMEndpoint{QString(), QString(), name, false, std::nullopt, true};
}

QCoro::Task<> ConnectionsEditor::testConnections() {
    // A second call while one runs returns at once instead of starting a parallel test.
    if (testing)
        co_return;
    QPointer<ConnectionsEditor> self(this);
    testing = true;
    // Earlier results are dropped first, so off roles report no result and a role not reached yet
    // shows none.
    results = {};
    emit testChanged();
    for (const ModelRole role : allModelRoles) {
        if (roles[size_t(role)].target == RoleDraft::Target::off)
            continue;
        LLMEndpoint endpoint = endpointFor(role);
        const RoleCheck result = co_await probe.check(role, std::move(endpoint));
        // If the editor is gone, nothing after the await may touch its members, including testing.
        if (!self)
            co_return;
        results[size_t(role)] = result;
        emit testChanged();
    }
    testing = false;
    emit testChanged();
}

RoutingSettings ConnectionsEditor::routing() const {
    RoutingSettings settings;
    for (const ConnectionDraft& draft : drafts)
        settings.connections.insert(draft.name, ConnectionEntry{draft.baseURL, std::nullopt});
    for (const ModelRole role : allModelRoles) {
        const RoleDraft& draft = roles[size_t(role)];
        // Gateway roles get no entry at all, which load() reads back as the gateway default.
        if (draft.target == RoleDraft::Target::off) {
            settings.roles.insert(modelRoleName(role), RoleEntry{true, QString(), QString()});
        } else if (draft.target == RoleDraft::Target::connection) {
            settings.roles.insert(modelRoleName(role),
                                  RoleEntry{false, draft.connection, draft.model.trimmed()});
        }
    }
    return settings;
}

QCoro::Task<bool> ConnectionsEditor::save() {
    QPointer<ConnectionsEditor> self(this);
    QStringList names;
    for (int i = 0; i < drafts.size(); ++i) {
        const QString& name = drafts[i].name;
        // setName trims, so a name of only spaces is empty by now and is refused here too. Checks
        // stop at the first problem, and nothing is written unless all pass.
        if (name.isEmpty() || names.contains(name)) {
            setStatus(
                QStringLiteral("接続にはそれぞれ別の名前をつけてください。保存していません。"));
            co_return false;
        }
        names.append(name);
        if (const std::optional<QString> problem = addressProblem(i)) {
            setStatus(*problem + QStringLiteral("保存していません。"));
            co_return false;
        }
    }
    for (const ModelRole role : allModelRoles) {
        const RoleDraft& draft = roles[size_t(role)];
        // A role must name a connection that is part of this save, not only one that existed
        // before.
        if (draft.target == RoleDraft::Target::connection && !names.contains(draft.connection)) {
            setStatus(QStringLiteral("「") + modelRoleName(role) +
                      QStringLiteral("」の接続を選んでください。保存していません。"));
            co_return false;
        }
    }

    QMap<QString, QString> typed;
    // Every draft gets an entry, empty when nothing was typed; saveConnections then falls back to
    // the token the file held.
    for (const ConnectionDraft& draft : std::as_const(drafts))
        typed.insert(draft.name, draft.typedCredential);
    RoutingSettings settings = routing();
    const ConnectionsSave outcome =
        co_await saveConnections(std::move(settings), std::move(typed), keyring, paths);
    if (!self)
        co_return false;
    if (!outcome.saved) {
        setStatus(outcome.problem);
        co_return false;
    }
    // Reloading rebuilds all drafts, which forgets the typed credentials and refreshes each stored
    // place.
    co_await load();
    if (!self)
        co_return false;
    // The keyring problem text is shown only when at least one credential went to the file.
    setStatus(outcome.place == CredentialPlace::keyring
                  ? QStringLiteral("保存しました。すぐに反映されます。")
                  : QStringLiteral("保存しました。キーリングが使えないため、キーは設定ファイル"
                                   "（0600）に保存しました（") +
                        outcome.keyringProblem + QStringLiteral("）。"));
    if (onSaved)
        onSaved();
    co_return true;
}

void ConnectionsEditor::setStatus(QString text) {
    status = std::move(text);
    emit statusChanged();
}

}  // namespace kiroa
