#pragma once

#include "config/AppConfig.h"
#include "connections/ConnectionCredentials.h"
#include "llm/ConnectionProbe.h"
#include "llm/ModelRole.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>
#include <optional>

namespace kiroa {

class SecretStore;

// One connection as the 接続 page edits it.
struct ConnectionDraft {
    QString name;
    QString presetId;
    QString baseURL;
    // Typed on the page and not saved yet; never filled from storage.
    QString typedCredential;
    // Where the saved credential is; nothing when there is none.
    std::optional<CredentialPlace> storedPlace;
    // The saved credential, for the model list and the test only; never shown.
    QString storedCredential;

    QString credential() const {
        return typedCredential.isEmpty() ? storedCredential : typedCredential;
    }
};

// Where one role's requests go, as the page edits it.
struct RoleDraft {
    enum class Target { gateway, connection, off };
    Target target = Target::gateway;
    QString connection{};
    QString model{};
};

// The logic of the 接続 page, with no widget: the connections and roles being edited, presets,
// validation, each service's model list, the connection test and the save. Main thread.
class ConnectionsEditor final : public QObject {
    Q_OBJECT

public:
    ConnectionsEditor(SecretStore& keyring, AppPaths paths,
                      ConnectionProbe probe = ConnectionProbe(), QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConnectionsEditor)

    // Reads the configuration file and the keyring; emits changed() when done.
    QCoro::Task<> load();

    const QList<ConnectionDraft>& connections() const { return drafts; }
    const RoleDraft& role(ModelRole role) const { return roles[size_t(role)]; }

    // Adds a connection of the preset's kind under a name not yet taken; returns its index.
    int addConnection(const QString& presetId);
    void removeConnection(int index);
    // Fills the base URL from the preset (the custom preset keeps what was there).
    void setPreset(int index, const QString& presetId);
    void setBaseURL(int index, const QString& baseURL);
    void setName(int index, const QString& name);
    void setCredential(int index, const QString& credential);
    void setRole(ModelRole role, RoleDraft draft);

    // A line saying what is wrong with the connection's address, or nothing.
    std::optional<QString> addressProblem(int index) const;
    // A line per saved credential's place ("デスクトップのキーリング" or the file).
    static QString placeText(CredentialPlace place);

    // The model list of a connection: fetched by fetchModels, kept by connection name.
    QStringList models(const QString& connection) const { return modelLists.value(connection); }
    std::optional<QString> modelProblem(const QString& connection) const;
    QCoro::Task<> fetchModels(int index);

    // One small real request per role that is not off, with the settings as edited.
    QCoro::Task<> testConnections();
    bool testRunning() const { return testing; }
    // The last test's result of a role, if it was tested.
    std::optional<RoleCheck> testResult(ModelRole role) const { return results[size_t(role)]; }

    // Validates and writes. On success the typed credentials are forgotten by the page (they are
    // stored) and onSaved runs.
    QCoro::Task<bool> save();
    // The outcome of the last save, or a validation problem; empty before any.
    const QString& statusLine() const { return status; }

    std::function<void()> onSaved;

signals:
    void changed();
    void modelsChanged();
    void testChanged();
    void statusChanged();

private:
    LLMEndpoint endpointFor(ModelRole role) const;
    const ConnectionDraft* draftNamed(const QString& name) const;
    RoutingSettings routing() const;
    void setStatus(QString text);

    SecretStore& keyring;
    AppPaths paths;
    ConnectionProbe probe;
    AppConfig gateway;
    QList<ConnectionDraft> drafts;
    std::array<RoleDraft, allModelRoles.size()> roles{};
    QMap<QString, QStringList> modelLists;
    QMap<QString, QString> modelProblems;
    std::array<std::optional<RoleCheck>, allModelRoles.size()> results{};
    bool testing = false;
    QString status;
};

}  // namespace kiroa
