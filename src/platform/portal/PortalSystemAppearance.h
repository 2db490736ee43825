#pragma once

#include "platform/portal/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

#include <functional>
#include <optional>

namespace quillet {

// The freedesktop settings portal's "color-scheme" (org.freedesktop.appearance), read once
// and then kept up to date from the portal's change signal. Without a portal, or when the
// portal states no preference, the desktop's palette decides (dark when its window colour is
// darker than its text), and Qt's news of a change of the desktop's theme is followed.
//
// At login the portal may come up after Quillet (which the desktop starts with the session):
// the start waits for a portal that is on the bus but not for one still to come, and the
// value is read whenever the portal's name appears on the bus.
class PortalSystemAppearance final : public SystemAppearance
{
    Q_OBJECT

public:
    // How long the first read may block start-up when a portal on the bus does not answer.
    static constexpr int kReadTimeoutMs = 500;

    // Reads the desktop's palette with the given function (tests give their own).
    explicit PortalSystemAppearance(QDBusConnection bus, std::function<bool()> readPaletteIsDark = &paletteIsDark,
                                    QObject *parent = nullptr);

    bool prefersDark() const override;

    // The portal's value: 1 prefers dark, 2 prefers light, anything else states nothing.
    static std::optional<bool> prefersDarkFromColorScheme(const QVariant &value);
    // Whether the desktop's palette is dark, whatever palette the application has set.
    static bool paletteIsDark();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void readPaletteAgain();
    // Asks the portal without waiting; its answer counts as a change when it is one.
    void readLater();
    void takeColorScheme(const QVariant &value);

    QDBusConnection m_bus;
    std::function<bool()> m_readPaletteIsDark;
    std::optional<bool> m_portalPrefersDark;
    // Read at the start and after each change of the desktop's theme: by the time the
    // preference is asked for, the application's palette is Quillet's own.
    bool m_paletteIsDark = false;
    bool m_paletteReadPending = false;
};

} // namespace quillet
