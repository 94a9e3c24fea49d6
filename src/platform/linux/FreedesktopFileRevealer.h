#pragma once

#include "platform/FileRevealer.h"

#include <QDBusConnection>
#include <QObject>

#include <functional>

namespace kiroa {

// Opens through the desktop's default applications; reveals through the file manager's
// org.freedesktop.FileManager1 service, or, without one, by opening the file's folder.
class FreedesktopFileRevealer final : public QObject, public FileRevealer {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // `openUrl` defaults to QDesktopServices::openUrl.
    explicit FreedesktopFileRevealer(const QDBusConnection& bus, UrlOpener openUrl = {},
                                     QObject* parent = nullptr);

    void open(const QUrl& url) override;
    void reveal(const QString& path) override;

private:
    QDBusConnection bus;
    UrlOpener openUrl;
};

}  // namespace kiroa
