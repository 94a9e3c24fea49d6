/*
 * Implements the secret store on QtKeychain: every entry is filed under the service name "kiroa"
 * and keyed by the caller's name. Each method creates one heap job, configures it and awaits
 * finish. finish starts the job and waits up to ten seconds for its finished signal. The method
 * then maps the job's error code to its own result. finish alone decides whether a job is deleted
 * later or left to delete itself.
 */
#include "platform/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace kiroa {
namespace {

const QString serviceName = QStringLiteral("kiroa");

// A keyring that does not answer within this long counts as unavailable.
constexpr std::chrono::seconds keyringTimeout{10};

// Runs one job to its end. A job that does not end in time is left to delete itself when it
// does, and reads as having no backend.
QCoro::Task<QKeychain::Error> finish(QKeychain::Job* job) {
    // With auto-delete off, the job outlives its finished signal. Because deleteLater below only
    // defers deletion to the event loop, read can still call textData after the await returns.
    job->setAutoDelete(false);
    // Secrets go only to the keyring, never to a plain-text fallback.
    job->setInsecureFallback(false);
    auto finished = qCoro(job, &QKeychain::Job::finished, keyringTimeout);
    job->start();
    const auto done = co_await std::move(finished);
    // done is empty when the ten seconds pass before finished.
    if (!done) {
        // The job will free itself when it does finish. NotImplemented... rather,
        // NoBackendAvailable is returned, so none of the callers touch the job again.
        job->setAutoDelete(true);
        co_return QKeychain::NoBackendAvailable;
    }
    const QKeychain::Error error = job->error();
    job->deleteLater();
    co_return error;
}

class KeychainSecretStore final : public SecretStore {
public:
    QCoro::Task<SecretRead> read(QString name) override {
        auto* job = new QKeychain::ReadPasswordJob(serviceName);
        job->setKey(name);
        const QKeychain::Error error = co_await finish(job);
        if (error == QKeychain::NoError)
            co_return SecretRead{SecretRead::Status::found, job->textData()};
        if (error == QKeychain::EntryNotFound)
            co_return SecretRead{SecretRead::Status::missing, QString()};
        // Every other error reads as unavailable, including the timeout's NoBackendAvailable.
        co_return SecretRead{SecretRead::Status::unavailable, QString()};
    }

    QCoro::Task<SecretWrite> write(QString name, QString secret) override {
        auto* job = new QKeychain::WritePasswordJob(serviceName);
        job->setKey(name);
        job->setTextData(secret);
        const QKeychain::Error error = co_await finish(job);
        if (error == QKeychain::NoError)
            co_return SecretWrite{true, QString()};
        co_return SecretWrite{false, problemText(error)};
    }

    QCoro::Task<bool> remove(QString name) override {
        auto* job = new QKeychain::DeletePasswordJob(serviceName);
        job->setKey(name);
        const QKeychain::Error error = co_await finish(job);
        // Removing a name that holds nothing counts as success, so repeating a remove gives true.
        co_return error == QKeychain::NoError || error == QKeychain::EntryNotFound;
    }

private:
    // These are user-facing texts built only from the error code, so the secret never appears in
    // them. The default case covers every other error.
    static QString problemText(QKeychain::Error error) {
        switch (error) {
            case QKeychain::AccessDenied:
            case QKeychain::AccessDeniedByUser:
                return QStringLiteral("キーリングがロックされているか、保存を断りました");
            case QKeychain::NoBackendAvailable:
            case QKeychain::NotImplemented:
                return QStringLiteral("キーリング（Secret Service）が動いていません");
            default:
                return QStringLiteral("キーリングに保存できませんでした");
        }
    }
};

}  // namespace

std::unique_ptr<SecretStore> createSecretStore() {
    return std::make_unique<KeychainSecretStore>();
}

}  // namespace kiroa
