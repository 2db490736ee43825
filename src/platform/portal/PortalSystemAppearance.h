#pragma once

#include "platform/portal/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

#include <optional>

namespace quillet {

// The freedesktop settings portal's "color-scheme" (org.freedesktop.appearance), read once
// and then kept up to date from the portal's change signal. Without a portal, or when the
// portal states no preference, the application palette decides: dark when its window colour
// is darker than its text.
class PortalSystemAppearance final : public SystemAppearance
{
    Q_OBJECT

public:
    // How long the first read may block start-up when the portal does not answer.
    static constexpr int kReadTimeoutMs = 500;

    explicit PortalSystemAppearance(QDBusConnection bus, QObject *parent = nullptr);

    bool prefersDark() const override;

    // The portal's value: 1 prefers dark, 2 prefers light, anything else states nothing.
    static std::optional<bool> prefersDarkFromColorScheme(const QVariant &value);
    static bool paletteIsDark();

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    QDBusConnection m_bus;
    std::optional<bool> m_portalPrefersDark;
};

} // namespace quillet
