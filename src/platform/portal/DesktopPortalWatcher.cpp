/*
 * Turns the bus's owner changes for one name, or for a namespace of names, into vanished() and
 * appeared(), and answers on request which of them are owned now. Without a usable bus it emits
 * nothing and owned() is empty.
 */
#include "platform/portal/DesktopPortalWatcher.h"

#include "platform/portal/DesktopPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>

namespace quillet {

DesktopPortalWatcher::DesktopPortalWatcher(const QDBusConnection &bus, QObject *parent)
    : DesktopPortalWatcher(bus, DesktopPortal::kService, parent)
{
}

DesktopPortalWatcher::DesktopPortalWatcher(const QDBusConnection &bus, const QString &names, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_names(names)
    , m_canFollow(bus.isConnected() && bus.interface())
{
    if (!m_canFollow)
        return;
    // QtDBus follows a name ending in "*" as the namespace before it (D-Bus's arg0namespace).
    auto *watcher = new QDBusServiceWatcher(m_names, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &name, const QString &oldOwner, const QString &newOwner) {
                // When a name passes straight from one process to another, both owners are set and
                // both signals go out, the loss first, so a receiver can drop its old state before
                // it sets up anew.
                if (!oldOwner.isEmpty())
                    Q_EMIT vanished(name);
                if (!newOwner.isEmpty())
                    Q_EMIT appeared(name);
            });
}

QStringList DesktopPortalWatcher::owned() const
{
    if (!m_canFollow)
        return {};
    if (!m_names.endsWith(u'*')) {
        const QDBusReply<bool> registered = m_bus.interface()->isServiceRegistered(m_names);
        return registered.isValid() && registered.value() ? QStringList{m_names} : QStringList{};
    }
    const QDBusReply<QStringList> names = m_bus.interface()->registeredServiceNames();
    if (!names.isValid())
        return {};
    // For "org.example*" this is "org.example": "org.example.kde" matches, while "org.examples"
    // does not, because the dot is required.
    const QString space = m_names.chopped(1);
    QStringList owned;
    for (const QString &name : names.value()) {
        if (name == space || name.startsWith(space + u'.'))
            owned.append(name);
    }
    return owned;
}

} // namespace quillet
