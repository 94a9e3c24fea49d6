#include "app/StatusItem.h"

#include "app/ArtifactOpener.h"
#include "platform/FileRevealer.h"
#include "platform/Notifier.h"
#include "update/UpdateCheck.h"

#include <QCursor>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace kiroa {

namespace {

QPixmap drawBlossom(int pixels) {
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QFont font(QStringLiteral("Noto Color Emoji"));
    font.setPixelSize(pixels * 7 / 8);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("🌸"));
    return pixmap;
}

// Under the icon, 6 points lower; at the pointer where the tray does not tell where the icon is.
QPoint menuAnchorBelow(const QRect& icon) {
    if (!icon.isValid())
        return QCursor::pos();
    return {icon.left(), icon.y() + icon.height() + 6};
}

}  // namespace

StatusItem::StatusItem(Notifier& notifier, FileRevealer& revealer, QObject* parent)
    : QObject(parent),
      notifier(notifier),
      revealer(revealer),
      tray(new QSystemTrayIcon(blossomIcon(), this)) {
    tray->setToolTip(QStringLiteral("Kiroa"));
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::Context)
            emit clicked(menuAnchorBelow(tray->geometry()));
    });
    connect(&notifier, &Notifier::activated, this, [this](const QVariantMap& userInfo) {
        respondToNotification(userInfo, this->revealer);
    });
}

StatusItem::~StatusItem() = default;

void StatusItem::show() {
    tray->show();
}

void StatusItem::postArtifactNotification(const QString& path) {
    notifier.post({
        .title = QStringLiteral("📄 できたよ！"),
        .body = QFileInfo(path).fileName() + QStringLiteral(" を作成しました"),
        .userInfo = {{QStringLiteral("path"), path}},
    });
}

void StatusItem::postUpdateNotification(const UpdateInfo& update) {
    notifier.post({
        .title = QStringLiteral("🌸 新しい Kiroa が出たよ！"),
        .body = QStringLiteral("v") + update.version +
                QStringLiteral(" をダウンロードできます（メニュー🌸からも開けます）"),
        .userInfo = {{QStringLiteral("update_url"), update.url.toString()}},
    });
}

QIcon StatusItem::blossomIcon() {
    QIcon icon;
    icon.addPixmap(drawBlossom(22));
    icon.addPixmap(drawBlossom(44));
    return icon;
}

}  // namespace kiroa
