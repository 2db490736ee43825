/*
 * Makes up to two import attempts, the first in the constructor and the second from a store
 * notification, with the preferences flag checked before each.
 */
#include "model/KVSMigration.h"

#include "platform/core/NotificationNames.h"
#include "platform/preferences/KeyValueCloudStore.h"
#include "platform/preferences/UserDefaults.h"

namespace quillet {

KVSMigration::KVSMigration(QString flagKey, KeyValueCloudStore &store, Importer importer, UserDefaults &defaults,
                           NotificationCenter &notifications, QObject *parent)
    : QObject(parent)
    , m_flagKey(std::move(flagKey))
    , m_store(store)
    , m_importer(std::move(importer))
    , m_defaults(defaults)
    , m_notifications(notifications)
{
    if (m_defaults.boolForKey(m_flagKey))
        return;
    m_store.synchronize();
    // On true the flag is not set here, because the importer has done so; on false it stays unset,
    // so a later launch starts again if no change arrives.
    if (m_importer(m_store))
        return;
    // The observer belongs to this guard and goes away with it.
    m_observer = m_notifications.addObserver(
        notifications::keyValueStoreDidChangeExternally, this, [this](const Notification &) { runMigrationIfNeeded(); },
        &m_store);
}

void KVSMigration::runMigrationIfNeeded()
{
    if (m_defaults.boolForKey(m_flagKey))
        return;
    m_importer(m_store);
    m_defaults.setBool(m_flagKey, true);
    if (m_observer) {
        // Clearing the token as well makes isWaiting() answer false.
        m_notifications.removeObserver(*m_observer);
        m_observer.reset();
    }
}

} // namespace quillet
