#pragma once

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMetaType>
#include <QString>

namespace quillet::DesktopPortal {

// Where the freedesktop portals answer on the session bus; each portal is an interface of
// this one object.
inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
// The names of the portal's backends (org.freedesktop.impl.portal.desktop.kde, ...gtk), which
// serve what the portal is asked, as DesktopPortalWatcher follows them.
inline const QString kBackendNames = QStringLiteral("org.freedesktop.impl.portal.desktop*");

// QtDBus matches a signal to a slot through the names of the slot's parameter types, which
// it knows only once Qt's type system has them. Before that, connecting a slot that takes a
// variant or an object path fails (connect() answers false, and the signal never arrives), so
// whether it worked depended on what had used those types first.
inline void registerSignalTypes()
{
    qRegisterMetaType<QDBusVariant>();
    qRegisterMetaType<QDBusObjectPath>();
}

} // namespace quillet::DesktopPortal
