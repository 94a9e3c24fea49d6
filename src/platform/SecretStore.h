#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

namespace kiroa {

struct SecretRead {
    enum class Status { found, missing, unavailable };
    Status status = Status::missing;
    QString secret{};
};

struct SecretWrite {
    bool stored = false;
    // Why the keyring did not take it (locked, refused, none running); never holds the secret.
    QString problem{};
};

// The desktop's keyring: secrets of the application by name. Main thread.
class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<SecretRead> read(QString name) = 0;
    virtual QCoro::Task<SecretWrite> write(QString name, QString secret) = 0;
    // True when the name holds no secret afterwards.
    virtual QCoro::Task<bool> remove(QString name) = 0;
};

// The freedesktop Secret Service on the session bus (gnome-keyring, KWallet); where none runs,
// every call ends at once as unavailable or not stored. Never falls back to a plain-text file of
// its own.
std::unique_ptr<SecretStore> createSecretStore();

}  // namespace kiroa
