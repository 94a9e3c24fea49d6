/*
 * Keeps secrets in a plain map keyed by name and answers each SecretStore coroutine from it at
 * once; while refusing is set, read reports unavailable, write fails with a message and remove
 * returns false, all without touching the map.
 */
#pragma once

#include "platform/SecretStore.h"

#include <QMap>

namespace kiroa::test {

// A keyring in memory; `refusing` makes it behave like a locked one.
class FakeSecretStore final : public SecretStore {
public:
    QMap<QString, QString> secrets;
    bool refusing = false;

    QCoro::Task<SecretRead> read(QString name) override {
        if (refusing)
            co_return SecretRead{SecretRead::Status::unavailable, QString()};
        // A name never written, or already removed, reads as missing rather than as found with an
        // empty secret.
        if (!secrets.contains(name))
            co_return SecretRead{SecretRead::Status::missing, QString()};
        co_return SecretRead{SecretRead::Status::found, secrets.value(name)};
    }

    QCoro::Task<SecretWrite> write(QString name, QString secret) override {
        if (refusing)
            co_return SecretWrite{false, QStringLiteral("キーリングがロックされています")};
        // insert replaces any secret already stored under the same name.
        secrets.insert(name, secret);
        co_return SecretWrite{true, QString()};
    }

    QCoro::Task<bool> remove(QString name) override {
        if (refusing)
            co_return false;
        // Removing a name that is not there still reports success.
        secrets.remove(name);
        co_return true;
    }
};

}  // namespace kiroa::test
