/*
 * Stores, reads and removes named secrets in the desktop keyring over the Secret Service D-Bus
 * API. A read or removal searches items by attributes and unlocks the locked ones; a write looks
 * up the default collection, creating and unlocking it as needed. A plain session is opened for
 * the one transfer and closed right after it. Every call goes through send(), which bounds the
 * wait, and a step the service wants confirmed returns a prompt path that completePrompt() shows
 * and waits on. D-Bus errors are sorted into three failures, whose texts the user sees when a
 * write fails.
 */
#include "platform/SecretStore.h"

#include <QDBusAbstractInterface>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <qcoro/qcorosignal.h>

#include <chrono>
#include <optional>
#include <tuple>

namespace kiroa {

// One secret as the Secret Service hands it over; in a "plain" session the value is the secret
// itself.
struct SecretServiceValue {
    // The session the value is encoded for; with a plain session the parameters stay empty.
    QDBusObjectPath session;
    QByteArray parameters;
    // The secret's bytes; this code writes text as UTF-8 and reads it back as UTF-8.
    QByteArray value;
    QString contentType;
};

// The field order gives the (oayays) structure the Secret Service uses for secrets, and operator>>
// reads the fields in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const SecretServiceValue& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, SecretServiceValue& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

}  // namespace kiroa

// Lets QVariant hold the struct, which qDBusRegisterMetaType and qdbus_cast rely on.
Q_DECLARE_METATYPE(kiroa::SecretServiceValue)

namespace kiroa {

// The Completed signal of one prompt object. An empty service name matches it from any sender,
// which spares the blocking owner look-up a well-known name would cost.
class SecretPromptSignals final : public QDBusAbstractInterface {
    Q_OBJECT

public:
    // It has no parent because it lives on the stack of completePrompt, for one prompt only.
    SecretPromptSignals(const QDBusConnection& bus, const QString& path)
        : QDBusAbstractInterface(QString(), path, "org.freedesktop.Secret.Prompt", bus, nullptr) {}

signals:
    void Completed(bool dismissed, const QDBusVariant& result);
};

namespace {

using namespace Qt::Literals::StringLiterals;

const QString service = u"org.freedesktop.secrets"_s;
const QString servicePath = u"/org/freedesktop/secrets"_s;
const QString serviceInterface = u"org.freedesktop.Secret.Service"_s;
const QString itemInterface = u"org.freedesktop.Secret.Item"_s;
// The path "/" stands for none: either no prompt is needed, or, from ReadAlias, no collection has
// the alias.
const QString noPrompt = u"/"_s;
const QString applicationName = u"kiroa"_s;

// A keyring that does not answer a call within this long counts as unavailable; the user gets
// longer to answer an unlock prompt.
constexpr std::chrono::seconds callTimeout{10};
constexpr std::chrono::minutes promptTimeout{2};

// The attributes the application's secrets are stored and found under, as earlier versions wrote
// them through the Qt keychain library, so that the secrets they stored are still found.
QMap<QString, QString> searchAttributes(const QString& name) {
    // One name maps to one entry across reads, writes and removals through these two attributes;
    // createItemCall stores two more that searches don't ask for.
    return {{u"user"_s, name}, {u"server"_s, applicationName}};
}

// What went wrong, in the words the user is shown.
enum class Failure { unavailable, refused, failed };

// A value, or the reason there is none; failure is only meaningful when value is empty, and
// failedWith builds that case.
template <typename T>
struct Outcome {
    std::optional<T> value;
    Failure failure = Failure::failed;

    static Outcome failedWith(Failure why) { return {std::nullopt, why}; }
};

Failure failureOf(const QDBusMessage& reply) {
    const QString error = reply.errorName();
    // For example, no owner of the service name gives ServiceUnknown, matched by prefix, and
    // counts as unavailable. A locked keyring or denied access counts as refused. Any other error,
    // and a normal reply with unexpected arguments (whose error name is empty), leaves failed.
    if (error.startsWith(u"org.freedesktop.DBus.Error.ServiceUnknown") ||
        error == u"org.freedesktop.DBus.Error.NoReply" ||
        error == u"org.freedesktop.DBus.Error.Timeout" ||
        error == u"org.freedesktop.DBus.Error.Disconnected")
        return Failure::unavailable;
    if (error == u"org.freedesktop.Secret.Error.IsLocked" ||
        error == u"org.freedesktop.DBus.Error.AccessDenied")
        return Failure::refused;
    return Failure::failed;
}

// The service's method calls. Built outside the coroutines: GCC 12 miscompiles braced lists in
// a coroutine's body.
QDBusMessage methodCall(const QString& path, const QString& interface, const QString& method,
                        const QList<QVariant>& arguments) {
    // Calls go to the service's well-known name; only the signal listeners use an empty name.
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return message;
}

QDBusMessage serviceCall(const QString& method, const QList<QVariant>& arguments) {
    return methodCall(servicePath, serviceInterface, method, arguments);
}

// A session that passes secrets as they are: the bus between this process and the service stays
// on this machine.
QDBusMessage openSessionCall() {
    // OpenSession takes the algorithm and an input the plain algorithm doesn't use, here an empty
    // string; it answers with an output and the session path.
    return serviceCall(u"OpenSession"_s,
                       {u"plain"_s, QVariant::fromValue(QDBusVariant(QString()))});
}

QDBusMessage searchCall(const QString& name) {
    // SearchItems answers with two lists of item paths: those already unlocked and those still
    // locked.
    return serviceCall(u"SearchItems"_s, {QVariant::fromValue(searchAttributes(name))});
}

QDBusMessage unlockCall(const QList<QDBusObjectPath>& objects) {
    // Unlock answers with the paths it unlocked at once and a prompt path, which is "/" when no
    // prompt is needed.
    return serviceCall(u"Unlock"_s, {QVariant::fromValue(objects)});
}

QDBusMessage readDefaultAliasCall() {
    // Answers the path of the collection under the alias, or "/" when none has it.
    return serviceCall(u"ReadAlias"_s, {u"default"_s});
}

QDBusMessage createDefaultCollectionCall() {
    const QVariantMap properties{{u"org.freedesktop.Secret.Collection.Label"_s, u"Login"_s}};
    // The second argument asks the service to give the new collection the "default" alias.
    return serviceCall(u"CreateCollection"_s, {properties, u"default"_s});
}

QDBusMessage getSecretCall(const QDBusObjectPath& item, const QDBusObjectPath& session) {
    // Answers one secret structure, encoded for `session`.
    return methodCall(item.path(), itemInterface, u"GetSecret"_s, {QVariant::fromValue(session)});
}

QDBusMessage deleteCall(const QDBusObjectPath& item) {
    // Answers a prompt path, which is "/" when the item was deleted without asking.
    return methodCall(item.path(), itemInterface, u"Delete"_s, {});
}

// Stores the secret as text, replacing the one under the same name.
QDBusMessage createItemCall(const QDBusObjectPath& collection, const QString& name,
                            const QString& secret, const QDBusObjectPath& session) {
    QMap<QString, QString> attributes = searchAttributes(name);
    attributes.insert(u"type"_s, u"plaintext"_s);
    attributes.insert(u"xdg:schema"_s, u"org.qt.keychain"_s);
    const QVariantMap properties{
        {u"org.freedesktop.Secret.Item.Label"_s, applicationName},
        {u"org.freedesktop.Secret.Item.Attributes"_s, QVariant::fromValue(attributes)},
    };
    const SecretServiceValue value{session, QByteArray(), secret.toUtf8(),
                                   u"text/plain; charset=utf8"_s};
    // The final true is CreateItem's replace flag, so an item with matching attributes is
    // overwritten rather than added beside it. The answer is the item path and a prompt path.
    return methodCall(collection.path(), u"org.freedesktop.Secret.Collection"_s, u"CreateItem"_s,
                      {properties, QVariant::fromValue(value), true});
}

QDBusMessage promptCall(const QDBusObjectPath& prompt) {
    // The empty argument is the window identifier, so the prompt is tied to no window.
    return methodCall(prompt.path(), u"org.freedesktop.Secret.Prompt"_s, u"Prompt"_s, {QString()});
}

QDBusMessage closeSessionCall(const QDBusObjectPath& session) {
    return methodCall(session.path(), u"org.freedesktop.Secret.Session"_s, u"Close"_s, {});
}

class SecretServiceStore final : public SecretStore {
public:
    // Both types must be registered before the first call marshals them into a message or reads
    // them out of one.
    SecretServiceStore() : bus(QDBusConnection::sessionBus()) {
        qDBusRegisterMetaType<SecretServiceValue>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
    }

    QCoro::Task<SecretRead> read(QString name) override {
        const Outcome<QList<QDBusObjectPath>> found = co_await unlockedItems(name);
        // A refused unlock also reads as unavailable here; read reports only found, missing or
        // unavailable.
        if (!found.value)
            co_return SecretRead{SecretRead::Status::unavailable, QString()};
        if (found.value->isEmpty())
            co_return SecretRead{SecretRead::Status::missing, QString()};
        const std::optional<QDBusObjectPath> session = co_await openSession();
        if (!session)
            co_return SecretRead{SecretRead::Status::unavailable, QString()};
        // Only the first matching item is read when several match.
        const QDBusMessage reply = co_await send(getSecretCall(found.value->first(), *session));
        // The session is closed as soon as the answer is in, whatever it holds; the close is not
        // awaited.
        closeSession(*session);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            co_return SecretRead{SecretRead::Status::unavailable, QString()};
        const auto secret = qdbus_cast<SecretServiceValue>(reply.arguments().constFirst());
        co_return SecretRead{SecretRead::Status::found, QString::fromUtf8(secret.value)};
    }

    QCoro::Task<SecretWrite> write(QString name, QString secret) override {
        const Outcome<QDBusObjectPath> collection = co_await defaultCollection();
        if (!collection.value)
            co_return SecretWrite{false, problemText(collection.failure)};
        const std::optional<QDBusObjectPath> session = co_await openSession();
        if (!session)
            co_return SecretWrite{false, problemText(Failure::unavailable)};
        const QDBusMessage reply =
            co_await send(createItemCall(*collection.value, name, secret, *session));
        closeSession(*session);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            co_return SecretWrite{false, problemText(failureOf(reply))};
        const auto prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1));
        // Storing may still need the user's consent, and the item counts as written only once the
        // prompt completes without being dismissed.
        if (prompt.path() != noPrompt) {
            const Outcome<QDBusVariant> answered = co_await completePrompt(prompt);
            if (!answered.value)
                co_return SecretWrite{false, problemText(Failure::refused)};
        }
        co_return SecretWrite{true, QString()};
    }

    QCoro::Task<bool> remove(QString name) override {
        const Outcome<QList<QDBusObjectPath>> found = co_await unlockedItems(name);
        if (!found.value)
            co_return false;
        // Every matching item is deleted in turn. The first failure returns false and leaves later
        // items in place, while finding no match at all returns true.
        for (const QDBusObjectPath& item : *found.value) {
            const QDBusMessage reply = co_await send(deleteCall(item));
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                co_return false;
            const auto prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst());
            if (prompt.path() != noPrompt) {
                const Outcome<QDBusVariant> answered = co_await completePrompt(prompt);
                if (!answered.value)
                    co_return false;
            }
        }
        co_return true;
    }

private:
    // Answered, failed or timed out: never waits longer than the call timeout.
    QCoro::Task<QDBusMessage> send(QDBusMessage message) {
        // callTimeout becomes 10000 ms, the per-call limit that asyncCall takes.
        const QDBusPendingCall pending =
            bus.asyncCall(message, int(std::chrono::milliseconds(callTimeout).count()));
        // Without a bus the call is over before it starts, and a watcher would never report it.
        if (pending.isFinished())
            co_return pending.reply();
        // The watcher lives in the coroutine frame, so it exists until its finished signal resumes
        // the coroutine.
        QDBusPendingCallWatcher watcher(pending);
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
        co_return watcher.reply();
    }

    // The items holding the secret, unlocked (which may ask the user); an empty list when there
    // is none.
    QCoro::Task<Outcome<QList<QDBusObjectPath>>> unlockedItems(QString name) {
        using Result = Outcome<QList<QDBusObjectPath>>;
        const QDBusMessage reply = co_await send(searchCall(name));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            co_return Result::failedWith(failureOf(reply));
        // Items that are already unlocked are returned as they are; only the locked ones need an
        // Unlock call, which may show a prompt.
        auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0));
        const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
        if (locked.isEmpty())
            co_return Result{unlocked};
        const Outcome<QList<QDBusObjectPath>> opened = co_await unlock(locked);
        // A failure to unlock fails the whole search, even when some items were already unlocked.
        if (!opened.value)
            co_return opened;
        unlocked += *opened.value;
        co_return Result{unlocked};
    }

    QCoro::Task<Outcome<QList<QDBusObjectPath>>> unlock(QList<QDBusObjectPath> objects) {
        using Result = Outcome<QList<QDBusObjectPath>>;
        const QDBusMessage reply = co_await send(unlockCall(objects));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            co_return Result::failedWith(failureOf(reply));
        const auto prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1));
        if (prompt.path() == noPrompt)
            co_return Result{qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0))};
        // When the user has to confirm, the unlocked paths arrive only in the result of the
        // prompt's Completed signal.
        const std::optional<QDBusVariant> result = (co_await completePrompt(prompt)).value;
        if (!result)
            co_return Result::failedWith(Failure::refused);
        co_return Result{qdbus_cast<QList<QDBusObjectPath>>(result->variant())};
    }

    // The collection new secrets go to, unlocked; created (the service asks the user) where the
    // keyring has none yet.
    QCoro::Task<Outcome<QDBusObjectPath>> defaultCollection() {
        using Result = Outcome<QDBusObjectPath>;
        const QDBusMessage alias = co_await send(readDefaultAliasCall());
        if (alias.type() != QDBusMessage::ReplyMessage || alias.arguments().isEmpty())
            co_return Result::failedWith(failureOf(alias));
        QDBusObjectPath collection = qdbus_cast<QDBusObjectPath>(alias.arguments().constFirst());
        // No collection has the default alias yet, so one is created under it.
        if (collection.path() == noPrompt) {
            const Outcome<QDBusObjectPath> created = co_await createDefaultCollection();
            if (!created.value)
                co_return created;
            collection = *created.value;
        }
        const Outcome<QList<QDBusObjectPath>> opened =
            co_await unlock(QList<QDBusObjectPath>() << collection);
        if (!opened.value)
            co_return Result::failedWith(opened.failure);
        // Unlock may answer without listing the collection; nothing could then be stored in it, so
        // this counts as refused.
        if (!opened.value->contains(collection))
            co_return Result::failedWith(Failure::refused);
        co_return Result{collection};
    }

    QCoro::Task<Outcome<QDBusObjectPath>> createDefaultCollection() {
        using Result = Outcome<QDBusObjectPath>;
        const QDBusMessage reply = co_await send(createDefaultCollectionCall());
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            co_return Result::failedWith(failureOf(reply));
        const auto prompt = qdbus_cast<QDBusObjectPath>(reply.arguments().at(1));
        // The collection is created at once when the service needs no confirmation; otherwise the
        // new collection's path is the prompt's result.
        if (prompt.path() == noPrompt)
            co_return Result{qdbus_cast<QDBusObjectPath>(reply.arguments().at(0))};
        const std::optional<QDBusVariant> result = (co_await completePrompt(prompt)).value;
        if (!result)
            co_return Result::failedWith(Failure::refused);
        co_return Result{qdbus_cast<QDBusObjectPath>(result->variant())};
    }

    // Shows the service's prompt and waits for the user; nothing when dismissed or left alone.
    QCoro::Task<Outcome<QDBusVariant>> completePrompt(QDBusObjectPath prompt) {
        using Result = Outcome<QDBusVariant>;
        // Listens only on this prompt's path. The object, and with it the connection below, goes
        // away when the coroutine returns.
        SecretPromptSignals promptSignals(bus, prompt.path());
        // Listening before asking: the answer may come before the call returns.
        std::optional<std::tuple<bool, QDBusVariant>> answer;
        QObject::connect(&promptSignals, &SecretPromptSignals::Completed, &promptSignals,
                         [&answer](bool dismissed, const QDBusVariant& result) {
                             answer.emplace(dismissed, result);
                         });
        const QDBusMessage shown = co_await send(promptCall(prompt));
        if (shown.type() != QDBusMessage::ReplyMessage)
            co_return Result::failedWith(failureOf(shown));
        if (!answer)
            answer = co_await qCoro(&promptSignals, &SecretPromptSignals::Completed, promptTimeout);
        if (!answer || std::get<0>(*answer))
            co_return Result::failedWith(Failure::refused);
        co_return Result{std::get<1>(*answer)};
    }

    QCoro::Task<std::optional<QDBusObjectPath>> openSession() {
        const QDBusMessage reply = co_await send(openSessionCall());
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
            co_return std::nullopt;
        // The second output is the session path; the first is the plain algorithm's unused output.
        co_return qdbus_cast<QDBusObjectPath>(reply.arguments().at(1));
    }

    // Sent without waiting for a reply, so callers never wait on the close.
    void closeSession(const QDBusObjectPath& session) { bus.send(closeSessionCall(session)); }

    static QString problemText(Failure failure) {
        // The refused and unavailable texts name those cases; failed falls out of the switch to
        // the general text after it.
        switch (failure) {
            case Failure::refused:
                return u"キーリングがロックされているか、保存を断りました"_s;
            case Failure::unavailable:
                return u"キーリング（Secret Service）が動いていません"_s;
            case Failure::failed:
                break;
        }
        return u"キーリングに保存できませんでした"_s;
    }

    QDBusConnection bus;
};

}  // namespace

std::unique_ptr<SecretStore> createSecretStore() {
    return std::make_unique<SecretServiceStore>();
}

}  // namespace kiroa

#include "SecretServiceStore.moc"
