#include "app/StatusItem.h"

#include "app/ArtifactOpener.h"
#include "platform/FileRevealer.h"
#include "platform/Notifier.h"
#include "update/UpdateCheck.h"

#include <QCursor>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <algorithm>

namespace kiroa {

namespace {

// A cherry blossom of five notched petals, drawn as shapes rather than set in the emoji font: the
// font would bring the whole font machinery into memory at start for one small icon.
QPixmap drawBlossom(int pixels) {
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = pixels;
    painter.translate(side / 2, side / 2 + side * 0.03);

    // One petal pointing up from the centre; its tip has the blossom's small notch.
    const double length = side * 0.47;
    const double half = side * 0.2;
    QPainterPath petal;
    petal.moveTo(0, 0);
    petal.cubicTo(-half * 1.2, -length * 0.3, -half * 1.3, -length * 0.85, -half * 0.45, -length);
    petal.lineTo(0, -length * 0.86);
    petal.lineTo(half * 0.45, -length);
    petal.cubicTo(half * 1.3, -length * 0.85, half * 1.2, -length * 0.3, 0, 0);

    QRadialGradient fill(QPointF(0, 0), length);
    fill.setColorAt(0, QColor(0xff, 0x8f, 0xb8));
    fill.setColorAt(1, QColor(0xf5, 0x6f, 0xa1));
    painter.setPen(QPen(QColor(0xd8, 0x4a, 0x82), std::max(1.0, side / 28)));
    painter.setBrush(fill);
    for (int index = 0; index < 5; ++index) {
        painter.drawPath(petal);
        painter.rotate(72);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe0, 0x82));
    painter.drawEllipse(QPointF(0, 0), side * 0.08, side * 0.08);
    return pixmap;
}

QRect iconOrPointer(const QRect& icon) {
    if (!icon.isValid())
        return {QCursor::pos(), QSize(1, 1)};
    return icon;
}

}  // namespace

StatusItem::StatusItem(Notifier& notifier, FileRevealer& revealer, QObject* parent)
    : QObject(parent),
      notifier(notifier),
      revealer(revealer),
      tray(new QSystemTrayIcon(blossomIcon(), this)) {
    tray->setToolTip(QStringLiteral("Kiroa"));
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        // A click soon after the one before arrives as a double click; it is a click all the same.
        if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::Context ||
            why == QSystemTrayIcon::DoubleClick)
            emit clicked(iconOrPointer(tray->geometry()));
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
