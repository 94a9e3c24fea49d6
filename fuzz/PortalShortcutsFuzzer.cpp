// The desktop portal's answer to binding the hotkey: a results map whose "shortcuts" entry is any
// D-Bus value the input describes (a shortcut list more often than not), carried over a real
// D-Bus connection so the reader gets exactly what Qt makes of such a message off the wire.
#include "FuzzInput.h"

#include "platform/linux/PortalShortcutList.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServer>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>

#include <optional>

using namespace kiroa;

namespace {

using StringMap = QMap<QString, QString>;

// The input read front to back; zeros once it runs out.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data(data), size(size) {}

    // Past the end each read gives zero, so counts drop to zero and texts to empty, which keeps
    // generation finite once the input runs out.
    std::uint8_t next() { return at < size ? data[at++] : 0; }

    // Up to 23 bytes as UTF-8; D-Bus strings hold no NUL.
    QString text() {
        // The length byte is taken modulo 24, so a byte of 30 asks for 6 bytes.
        const std::size_t length = std::min<std::size_t>(next() % 24, size - at);
        // Invalid UTF-8 still becomes some string, so any byte slice gives a usable key or value.
        QString result =
            QString::fromUtf8(reinterpret_cast<const char*>(data + at), qsizetype(length));
        at += length;
        // A D-Bus string with a NUL could not be sent, and the send check would then fail for a
        // reason that has nothing to do with the reader.
        return result.remove(QChar(0));
    }

    QDBusObjectPath path() {
        QString path;
        // Zero to three segments, each named by one byte; bytes 2, 7, 9 give "/p7/p9".
        for (int segments = next() % 4; segments > 0; --segments)
            path += QStringLiteral("/p") + QString::number(next());
        // An empty string is not an object path, so zero segments give the root "/".
        return QDBusObjectPath(path.isEmpty() ? QStringLiteral("/") : path);
    }

private:
    const std::uint8_t* data;
    std::size_t size;
    // Read position; it only moves forward and never passes size.
    std::size_t at = 0;
};

// Beyond this depth valueFrom makes only strings, which bounds how deeply the message nests.
constexpr int maxDepth = 5;

// Declared ahead because maps, lists and shortcuts recurse back into it.
QVariant valueFrom(Bytes& bytes, int depth);

QVariantMap mapFrom(Bytes& bytes, int depth) {
    QVariantMap map;
    // Up to three entries; a repeated key overwrites the earlier one, so the map may end up
    // smaller.
    for (int count = bytes.next() % 4; count > 0; --count)
        map.insert(bytes.text(), valueFrom(bytes, depth + 1));
    return map;
}

// An id and a properties map, the element matching the "(sa{sv})" signature.
PortalShortcut shortcutFrom(Bytes& bytes, int depth) {
    // The id is read before the map, which fixes the input bytes each one consumes.
    QString id = bytes.text();
    return {std::move(id), mapFrom(bytes, depth)};
}

QList<PortalShortcut> shortcutsFrom(Bytes& bytes, int depth) {
    QList<PortalShortcut> shortcuts;
    // Zero to three shortcuts, each one level deeper.
    for (int count = bytes.next() % 4; count > 0; --count)
        shortcuts.append(shortcutFrom(bytes, depth + 1));
    return shortcuts;
}

QVariant valueFrom(Bytes& bytes, int depth) {
    // Past maxDepth only a string is made, and a string cannot nest, so the recursion stops here.
    if (depth > maxDepth)
        return bytes.text();
    // Signatures for case 7; they name the reader's own types, so a signature value can look like
    // a shortcut list without being one.
    static const QStringList signatures{QStringLiteral("a(sa{sv})"), QStringLiteral("(sa{sv})"),
                                        QStringLiteral("a{sv}"), QStringLiteral("v"),
                                        QStringLiteral("s")};
    // Byte values 13 and up fall to the default string once reduced modulo 14; an exhausted input
    // gives 0 and so an empty shortcut list.
    switch (bytes.next() % 14) {
        case 0:
            // The one kind the reader should return intact; the final check expects ids only for
            // this case.
            return QVariant::fromValue(shortcutsFrom(bytes, depth));
        case 1:
            return QVariant::fromValue(shortcutFrom(bytes, depth));
        case 2:
            return mapFrom(bytes, depth);
        case 3: {
            QVariantList list;
            for (int count = bytes.next() % 4; count > 0; --count)
                list.append(valueFrom(bytes, depth + 1));
            return list;
        }
        case 4:
            return QStringList{bytes.text(), bytes.text()};
        case 5:
            // A variant inside a variant, so the reader meets nested "v" values.
            return QVariant::fromValue(QDBusVariant(valueFrom(bytes, depth + 1)));
        case 6:
            return QVariant::fromValue(bytes.path());
        case 7:
            return QVariant::fromValue(QDBusSignature(signatures[bytes.next() % 5]));
        case 8: {
            const uint high = bytes.next();
            // The high byte is read on its own line so the two reads happen in a fixed order;
            // bytes 1 and 2 give 16777218.
            return high << 24 | bytes.next();
        }
        case 9:
            return bool(bytes.next() & 1);
        case 10:
            // A signed byte over three gives fractional doubles from about -42.67 to 42.33.
            return double(std::int8_t(bytes.next())) / 3.0;
        case 11:
            // A byte array, sent as "ay" rather than as a string.
            return bytes.text().toUtf8();
        case 12:
            // A string-to-string map, "a{ss}", whose type LLVMFuzzerInitialize registers.
            return QVariant::fromValue(StringMap{{bytes.text(), bytes.text()}});
        default:
            return bytes.text();
    }
}

// The receiving end: keeps the last message sent to it.
class Receiver final : public QDBusVirtualObject {
public:
    // Returning true marks the message as handled; the test loop only waits until received is set.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override {
        received = message;
        return true;
    }
    // No introspection data is needed, as nothing asks this object for it.
    QString introspect(const QString&) const override { return {}; }

    // Reset before each send and polled until set.
    std::optional<QDBusMessage> received;
};

// A peer-to-peer connection of the process with itself: no bus daemon needed.
struct Link {
    // A unix socket in the temporary folder; the client connects to the address this server
    // publishes.
    Link() : server(QStringLiteral("unix:tmpdir=") + QDir::tempPath()) {
        QObject::connect(&server, &QDBusServer::newConnection, &server,
                         [this](const QDBusConnection& connection) {
                             // The server side of the connection is kept so it stays open and
                             // serves "/portal".
                             serverSide = connection;
                             serverSide->registerVirtualObject(QStringLiteral("/portal"),
                                                               &receiver);
                         });
        client.emplace(QDBusConnection::connectToPeer(server.address(), QStringLiteral("fuzz")));
        // Wait until the server has accepted the connection and registered the receiver before any
        // message is sent.
        while (!serverSide)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QDBusServer server;
    Receiver receiver;
    std::optional<QDBusConnection> serverSide;
    std::optional<QDBusConnection> client;
};

// Reduces each shortcut to its id and key names, such as "a:x,y", so the comparison does not
// depend on how property values come back from D-Bus; QVariantMap keys are sorted, so the order is
// stable.
QStringList idsOf(const QList<PortalShortcut>& shortcuts) {
    QStringList ids;
    for (const PortalShortcut& shortcut : shortcuts)
        ids.append(shortcut.id + u':' + QStringList(shortcut.properties.keys()).join(u','));
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static so the application outlives every run; D-Bus connections need a QCoreApplication.
    static QCoreApplication app(*argc, *argv);
    // The custom types must be registered before any run marshals them.
    registerPortalShortcutTypes();
    qDBusRegisterMetaType<StringMap>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set up on the first run and reused, so each input costs one message rather than a new
    // server.
    static Link link;
    Bytes bytes(data, size);
    const QVariant sent = valueFrom(bytes, 0);
    // The other results entries come after the shortcuts value in the input; a generated
    // "shortcuts" key is overwritten by the insert below.
    QVariantMap results = mapFrom(bytes, 0);
    results.insert(QStringLiteral("shortcuts"), sent);

    QDBusMessage message = QDBusMessage::createMethodCall(
        QString(), QStringLiteral("/portal"), QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"));
    // Arguments shaped like the portal's Response: a uint response code and the results map.
    message << uint(0) << results;
    // Cleared so the wait below can only be ended by this message.
    link.receiver.received.reset();
    fuzz::check(link.client->send(message), "a well-formed message could not be sent");
    // The message travels through the socket back to this same thread, so events are pumped until
    // the receiver records it.
    while (!link.receiver.received)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    const QList<QVariant> arguments = link.receiver.received->arguments();
    fuzz::check(arguments.size() == 2, "the message lost arguments");
    // The map arrives as a QDBusArgument, which qdbus_cast demarshals into a QVariantMap.
    const auto answer = qdbus_cast<QVariantMap>(arguments.at(1));
    const QList<PortalShortcut> read =
        portalShortcutList(answer.value(QStringLiteral("shortcuts")));
    // Only a value built by case 0 should read back as a list; every other kind, a lone shortcut
    // or a variant wrapping a list included, must read as empty.
    const bool sentList = sent.metaType() == QMetaType::fromType<QList<PortalShortcut>>();
    const QStringList expected =
        sentList ? idsOf(sent.value<QList<PortalShortcut>>()) : QStringList();
    fuzz::check(idsOf(read) == expected, "the shortcut list read is not the one sent",
                idsOf(read).join(u'|') + QStringLiteral(" instead of ") + expected.join(u'|'));
    return 0;
}
