/*
 * Passes the sync calls on to the in-memory server in the name of the account's current identity.
 * Each call goes through begin() first, which counts it, runs the hook and returns either an error
 * or the owner; the server is reached only with an owner. Pushes come the other way: a listener on
 * the server finds the handler in the shared Push state and calls it. That state has a mutex of
 * its own, while m_mutex guards the counts, the hook and the injected failures.
 */
#include "sync/InMemorySyncBackend.h"

#include <QMutexLocker>

namespace quillet {

InMemorySyncBackend::InMemorySyncBackend(InMemorySyncServer &server, InMemorySyncAccount &account)
    : m_server(server), m_account(account)
{
}

InMemorySyncBackend::~InMemorySyncBackend()
{
    // Also clears the account pointer, so a listener call that the server has already started
    // finds null and returns instead of using an account that may be gone.
    setRemoteChangeHandler(nullptr);
}

SyncResult<QString> InMemorySyncBackend::begin(Call call)
{
    std::function<void(Call)> hook;
    {
        QMutexLocker lock(&m_mutex);
        ++m_callCounts[call];
        // Copied so that it runs without the lock: a hook may block, or call failNext() to fail
        // the very call it is running in.
        hook = m_hook;
    }
    if (hook)
        hook(call);
    {
        QMutexLocker lock(&m_mutex);
        std::deque<SyncError> &failures = m_failures[call];
        if (!failures.empty()) {
            SyncError error = failures.front();
            failures.pop_front();
            return error;
        }
    }
    // Read after the hook, so signing out in the hook already affects this call. An injected
    // failure comes before this check and is used up even when nobody is signed in.
    const QString owner = m_account.currentIdentity();
    if (owner.isEmpty()) {
        SyncError error;
        error.kind = SyncError::Kind::NotAuthenticated;
        error.message = QStringLiteral("Not signed in.");
        return error;
    }
    return owner;
}

SyncStatus InMemorySyncBackend::saveZone(const QString &zoneName)
{
    const SyncResult<QString> owner = begin(Call::SaveZone);
    if (!owner.ok())
        return owner.error();
    return m_server.saveZone(owner.value(), zoneName);
}

SyncResult<SyncModifyResult> InMemorySyncBackend::modifyRecords(const std::vector<SyncRecord> &saves,
                                                                const std::vector<SyncRecordDeletion> &deletions)
{
    const SyncResult<QString> owner = begin(Call::ModifyRecords);
    if (!owner.ok())
        return owner.error();
    // Splits the batch before the server sees it. With saves A, B and C and a failure set for B,
    // the server gets A and C, and B joins failedSaves afterwards.
    std::vector<SyncRecord> allowed;
    std::vector<SyncModifyResult::FailedSave> refused;
    {
        QMutexLocker lock(&m_mutex);
        for (const SyncRecord &record : saves) {
            const auto failure = m_recordFailures.find(record.id.recordName);
            if (failure == m_recordFailures.end()) {
                allowed.push_back(record);
            } else {
                refused.push_back({record, failure->second});
                // Used once: saving the same record again reaches the server.
                m_recordFailures.erase(failure);
            }
        }
    }
    SyncResult<SyncModifyResult> result = m_server.modifyRecords(owner.value(), allowed, deletions);
    if (result.ok()) {
        for (auto &failed : refused)
            result.value().failedSaves.push_back(std::move(failed));
    }
    return result;
}

SyncResult<SyncDatabaseChanges> InMemorySyncBackend::fetchDatabaseChanges(const SyncChangeToken &since)
{
    const SyncResult<QString> owner = begin(Call::FetchDatabaseChanges);
    if (!owner.ok())
        return owner.error();
    return m_server.fetchDatabaseChanges(owner.value(), since);
}

SyncResult<SyncZoneChanges> InMemorySyncBackend::fetchZoneChanges(const QString &zoneName,
                                                                  const SyncChangeToken &since, int limit)
{
    const SyncResult<QString> owner = begin(Call::FetchZoneChanges);
    if (!owner.ok())
        return owner.error();
    return m_server.fetchZoneChanges(owner.value(), zoneName, since, limit);
}

void InMemorySyncBackend::setRemoteChangeHandler(std::function<void()> handler)
{
    const bool listen = static_cast<bool>(handler);
    {
        QMutexLocker lock(&m_push->mutex);
        m_push->handler = std::move(handler);
        m_push->account = listen ? &m_account : nullptr;
    }
    // A new handler set over an old one only replaces it in m_push; the listener stays registered.
    // m_listener is 0 while there is none.
    if (listen && m_listener == 0) {
        m_listener = m_server.addListener([push = m_push](const QString &owner) {
            std::function<void()> handler;
            {
                // Held while the account is asked, so that the account pointer cannot be cleared
                // between the test and its use.
                QMutexLocker lock(&push->mutex);
                // Only this account's changes are pushed, as a server pushes only to its own listeners.
                if (!push->account || push->account->currentIdentity() != owner)
                    return;
                handler = push->handler;
            }
            // Called without the lock, so the handler may itself call setRemoteChangeHandler().
            if (handler)
                handler();
        });
    } else if (!listen && m_listener != 0) {
        m_server.removeListener(m_listener);
        m_listener = 0;
    }
}

void InMemorySyncBackend::failNext(Call call, const SyncError &error, int times)
{
    QMutexLocker lock(&m_mutex);
    // Errors line up behind those already waiting for this kind of call; a count of 0 or less adds
    // none.
    for (int i = 0; i < times; ++i)
        m_failures[call].push_back(error);
}

void InMemorySyncBackend::failNextSave(const QString &recordName, const SyncError &error)
{
    QMutexLocker lock(&m_mutex);
    // One error per name: a second one set before the save replaces the first, unlike in
    // failNext().
    m_recordFailures[recordName] = error;
}

void InMemorySyncBackend::setCallHook(std::function<void(Call)> hook)
{
    QMutexLocker lock(&m_mutex);
    m_hook = std::move(hook);
}

int InMemorySyncBackend::callCount(Call call) const
{
    QMutexLocker lock(&m_mutex);
    const auto found = m_callCounts.find(call);
    return found == m_callCounts.end() ? 0 : found->second;
}

bool InMemorySyncBackend::isListening() const
{
    QMutexLocker lock(&m_push->mutex);
    return static_cast<bool>(m_push->handler);
}

} // namespace quillet
