/*
 * Stands between a caller and another backend and can make calls fail before they reach it. Apart
 * from registering the change handler, each call first asks one shared check for an error and is
 * forwarded only when there is none, so a failed call leaves the wrapped backend untouched. The
 * switches and counters are atomic, so a test may use them while calls run on another thread.
 */
#include "support/FaultySyncBackend.h"

namespace quillet::test {

FaultySyncBackend::FaultySyncBackend(std::unique_ptr<SyncBackend> backend)
    : m_backend(std::move(backend))
{
}

std::optional<SyncError> FaultySyncBackend::fault(bool zoneFetch)
{
    // Being offline is tested first, so calls failed by it use up none of the planned fetch
    // failures. fetch_sub returns the old value: after failNextZoneFetches(2) the fetches see 2, 1
    // and 0, and the third passes. Further fetches take the count below zero, which also passes.
    const bool fails = m_offline || (zoneFetch && m_zoneFetchFailures.fetch_sub(1) > 0);
    if (!fails)
        return std::nullopt;
    ++m_failedCalls;
    SyncError error;
    error.kind = SyncError::Kind::NetworkFailure;
    error.message = QStringLiteral("The connection to the server was lost.");
    return error;
}

SyncStatus FaultySyncBackend::saveZone(const QString &zoneName)
{
    if (const std::optional<SyncError> error = fault(false))
        return *error;
    return m_backend->saveZone(zoneName);
}

SyncResult<SyncModifyResult> FaultySyncBackend::modifyRecords(const std::vector<SyncRecord> &saves,
                                                              const std::vector<SyncRecordDeletion> &deletions)
{
    ++m_sendCalls;
    if (const std::optional<SyncError> error = fault(false))
        return *error;
    return m_backend->modifyRecords(saves, deletions);
}

SyncResult<SyncDatabaseChanges> FaultySyncBackend::fetchDatabaseChanges(const SyncChangeToken &since)
{
    if (const std::optional<SyncError> error = fault(false))
        return *error;
    return m_backend->fetchDatabaseChanges(since);
}

SyncResult<SyncZoneChanges> FaultySyncBackend::fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since,
                                                                int limit)
{
    if (const std::optional<SyncError> error = fault(true))
        return *error;
    return m_backend->fetchZoneChanges(zoneName, since, limit);
}

void FaultySyncBackend::setRemoteChangeHandler(std::function<void()> handler)
{
    m_backend->setRemoteChangeHandler(std::move(handler));
}

} // namespace quillet::test
