/*
 * Picks the appearance source that callers share: the override while one is set, otherwise a
 * portal-backed object made on the first request and not deleted here.
 */
#include "platform/portal/SystemAppearance.h"

#include "platform/portal/PortalSystemAppearance.h"

#include <QDBusConnection>

namespace quillet {

namespace {
SystemAppearance *g_override = nullptr;
}

SystemAppearance &SystemAppearance::standard()
{
    if (g_override)
        return *g_override;
    static PortalSystemAppearance *desktop = new PortalSystemAppearance(QDBusConnection::sessionBus());
    return *desktop;
}

void SystemAppearance::setStandard(SystemAppearance *appearance)
{
    g_override = appearance;
}

} // namespace quillet
