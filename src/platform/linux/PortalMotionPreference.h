#pragma once

#include "platform/MotionPreference.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

namespace kiroa {

// Whether one desktop setting asks for reduced motion: org.freedesktop.appearance
// "reduced-motion" 1, or org.gnome.desktop.interface "enable-animations" false. Nothing for
// other settings.
std::optional<bool> settingReducesMotion(const QString& group, const QString& key,
                                         const QVariant& value);

// Reads the desktop's motion settings from the settings portal (org.freedesktop.portal.Settings)
// and follows their changes. Until the portal answers, and without a portal, motion is not
// reduced.
class PortalMotionPreference final : public QObject, public MotionPreference {
    Q_OBJECT

public:
    explicit PortalMotionPreference(const QDBusConnection& bus, QObject* parent = nullptr);

    bool reduceMotion() const override { return !reducingSettings.isEmpty(); }

private:
    void read(const QString& group, const QString& key);
    void apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection bus;
    // "group key" of each setting that currently asks for reduced motion.
    QSet<QString> reducingSettings;
};

}  // namespace kiroa
