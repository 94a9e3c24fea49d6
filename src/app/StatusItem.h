#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>

class QSystemTrayIcon;

namespace kiroa {

class FileRevealer;
class Notifier;
struct UpdateInfo;

// The application's presence in the system tray and its notifications: the "🌸" icon, whose
// click asks for the menu panel, and the notification about a finished file, whose click opens the
// file. Without a system tray or a notification service it stays silent.
class StatusItem final : public QObject {
    Q_OBJECT

public:
    StatusItem(Notifier& notifier, FileRevealer& revealer, QObject* parent = nullptr);
    ~StatusItem() override;
    Q_DISABLE_COPY_MOVE(StatusItem)

    void show();
    // "📄 できたよ！": the mascot wrote the file at `path`.
    void postArtifactNotification(const QString& path);
    // "🌸 新しい Kiroa が出たよ！": a newer version can be downloaded; a click opens its page.
    void postUpdateNotification(const UpdateInfo& update);

    // The "🌸" blossom drawn at 22 and 44 pixels.
    static QIcon blossomIcon();

signals:
    // The icon was clicked; `icon` is where it is on the screen, or a point-sized rectangle at
    // the pointer where the tray does not tell.
    void clicked(const QRect& icon);

private:
    Notifier& notifier;
    FileRevealer& revealer;
    QSystemTrayIcon* tray;
};

}  // namespace kiroa
