/*
 * Opens URLs through a replaceable opener, and reveals a file by asking the file manager over
 * D-Bus to show it, falling back to opening the file's folder when the bus is not connected or the
 * call fails. The reveal call is asynchronous. Its watcher is parented to the revealer and deleted
 * after the reply. createFileRevealer hands out a wrapper that builds the D-Bus revealer only on
 * its first call, so the session bus is looked up only then.
 */
#include "platform/linux/FreedesktopFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace kiroa {

FreedesktopFileRevealer::FreedesktopFileRevealer(const QDBusConnection& bus, UrlOpener openUrl,
                                                 QObject* parent)
    : QObject(parent), bus(bus), openUrl(std::move(openUrl)) {
    // An empty std::function would throw when called, so it is replaced here; open and reveal can
    // then always call openUrl.
    if (!this->openUrl)
        this->openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void FreedesktopFileRevealer::open(const QUrl& url) {
    openUrl(url);
}

void FreedesktopFileRevealer::reveal(const QString& path) {
    const QFileInfo file(path);
    const QUrl folder = QUrl::fromLocalFile(file.absolutePath());
    if (!bus.isConnected()) {
        openUrl(folder);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs as strings. toEncoded percent-escapes them, so "a b.txt" is sent as
    // "a%20b.txt".
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded());
    // The second argument, the startup id, is left empty.
    message << QStringList{uri} << QString();

    // Because the watcher is parented to this, destroying the revealer before the reply also
    // destroys the watcher, and the lambda never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // Any error reply, including no service owning the name, falls back to opening the
                // folder.
                if (call->isError())
                    openUrl(folder);
            });
}

namespace {

// Connects to the session bus on the first file handed over rather than at the start, which
// then goes without the bus.
class OnDemandFileRevealer final : public FileRevealer {
public:
    void open(const QUrl& url) override { revealer().open(url); }
    void reveal(const QString& path) override { revealer().reveal(path); }

private:
    FileRevealer& revealer() {
        if (!desktop)
            desktop = std::make_unique<FreedesktopFileRevealer>(QDBusConnection::sessionBus());
        return *desktop;
    }

    std::unique_ptr<FreedesktopFileRevealer> desktop;
};

}  // namespace

std::unique_ptr<FileRevealer> createFileRevealer() {
    return std::make_unique<OnDemandFileRevealer>();
}

}  // namespace kiroa
