/*
 * Answers identity() with the injected errors first, oldest first and each once, and then with the
 * stored identity. One mutex guards all of this state.
 */
#include "sync/InMemorySyncAccount.h"

#include <QMutexLocker>

namespace quillet {

InMemorySyncAccount::InMemorySyncAccount(const QString &identity) : m_identity(identity) {}

SyncResult<QString> InMemorySyncAccount::identity()
{
    QMutexLocker lock(&m_mutex);
    if (!m_failures.empty()) {
        SyncError error = m_failures.front();
        m_failures.pop_front();
        return error;
    }
    return m_identity;
}

void InMemorySyncAccount::setChangeHandler(std::function<void()> handler)
{
    QMutexLocker lock(&m_mutex);
    m_handler = std::move(handler);
}

void InMemorySyncAccount::setIdentity(const QString &identity)
{
    // Copied under the lock and called after it, so the handler can call identity() without a
    // deadlock. It is called even when the identity is the same as before.
    std::function<void()> handler;
    {
        QMutexLocker lock(&m_mutex);
        m_identity = identity;
        handler = m_handler;
    }
    if (handler)
        handler();
}

void InMemorySyncAccount::failNext(const SyncError &error)
{
    QMutexLocker lock(&m_mutex);
    m_failures.push_back(error);
}

QString InMemorySyncAccount::currentIdentity() const
{
    QMutexLocker lock(&m_mutex);
    return m_identity;
}

} // namespace quillet
