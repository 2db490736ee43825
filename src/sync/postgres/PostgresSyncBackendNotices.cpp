#include "sync/postgres/PostgresSyncBackend.h"

#include "platform/core/Log.h"
#include "sync/postgres/PostgresConnection.h"

#include <QSocketNotifier>

#include <algorithm>

// The change notices: the server's notifications on the role's channel, read from the
// connection's socket and passed on to the handlers the engine set.

namespace quillet {

void PostgresSyncBackend::setRoleChangeHandler(std::function<void()> handler)
{
    QMutexLocker lock(&m_handlerMutex);
    m_roleChangeHandler = std::move(handler);
}

void PostgresSyncBackend::setRemoteChangeHandler(std::function<void()> handler)
{
    {
        QMutexLocker lock(&m_handlerMutex);
        m_remoteChangeHandler = std::move(handler);
    }
    if (!m_remoteChangeHandler) {
        m_notifier.reset();
        return;
    }
    SyncError error;
    // A server out of reach now is tried again by the engine's next call.
    if (connection(&error))
        watchSocket();
}

void PostgresSyncBackend::watchSocket()
{
    if (!m_remoteChangeHandler || !m_connection || m_notifier)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(m_connection->socket(), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readNotifications(); });
}

void PostgresSyncBackend::readNotifications()
{
    if (!m_connection)
        return;
    QList<PostgresConnection::Notification> notifications;
    if (!m_connection->takeNotifications(&notifications)) {
        // The server went away: the engine's fetch connects again, or retries until it can.
        qCInfo(lcCloudSync, "The connection to the sync database broke");
        disconnect();
        notifyRemoteChange();
        return;
    }
    const int ownPid = m_connection->backendPid();
    const bool changedElsewhere = std::any_of(notifications.begin(), notifications.end(), [&](const auto &notification) {
        return notification.channel == m_channel && notification.senderPid != ownPid;
    });
    if (changedElsewhere) {
        // Another connection wrote to the schema: the fetch it calls for looks at the
        // schema's rights first, once.
        m_recheckDue = true;
        notifyRemoteChange();
    }
}

void PostgresSyncBackend::takeNotificationsLeftByCall()
{
    // A notification that came while a statement ran was read with its answer, so the socket
    // notifier never hears of it.
    if (m_connection && m_connection->isUsable())
        readNotifications();
}

void PostgresSyncBackend::notifyRemoteChange()
{
    callHandler(&PostgresSyncBackend::m_remoteChangeHandler);
}

void PostgresSyncBackend::notifyRoleChange()
{
    callHandler(&PostgresSyncBackend::m_roleChangeHandler);
}

void PostgresSyncBackend::callHandler(std::function<void()> PostgresSyncBackend::*member)
{
    std::function<void()> handler;
    {
        QMutexLocker lock(&m_handlerMutex);
        handler = this->*member;
    }
    if (handler)
        handler();
}

} // namespace quillet
