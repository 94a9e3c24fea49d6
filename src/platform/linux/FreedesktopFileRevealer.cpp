#include "platform/linux/FreedesktopFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

namespace kiroa {

FreedesktopFileRevealer::FreedesktopFileRevealer(const QDBusConnection& bus, UrlOpener openUrl,
                                                 QObject* parent)
    : QObject(parent), bus(bus), openUrl(std::move(openUrl)) {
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
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded());
    message << QStringList{uri} << QString();

    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, folder](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (call->isError())
                    openUrl(folder);
            });
}

std::unique_ptr<FileRevealer> createFileRevealer() {
    return std::make_unique<FreedesktopFileRevealer>(QDBusConnection::sessionBus());
}

}  // namespace kiroa
