#pragma once

#include "sync/SyncBackend.h"

#include <atomic>
#include <memory>

namespace quillet::test {

// Any backend with faults of the connection put in front of it, as a dropped network or a call
// that timed out would show them: the server is not reached and the call fails as a whole.
class FaultySyncBackend final : public SyncBackend
{
public:
    explicit FaultySyncBackend(std::unique_ptr<SyncBackend> backend);

    // The next `times` zone fetches fail.
    void failNextZoneFetches(int times = 1) { m_zoneFetchFailures = times; }
    // While offline every call fails.
    void setOffline(bool offline) { m_offline = offline; }
    int failedCalls() const { return m_failedCalls; }
    // Every modifyRecords call so far, failed or not.
    int sendCalls() const { return m_sendCalls; }

    SyncStatus saveZone(const QString &zoneName) override;
    SyncResult<SyncModifyResult> modifyRecords(const std::vector<SyncRecord> &saves,
                                               const std::vector<SyncRecordDeletion> &deletions) override;
    SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const SyncChangeToken &since) override;
    SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since,
                                                 int limit) override;
    void setRemoteChangeHandler(std::function<void()> handler) override;

private:
    // The error of a call that does not reach the server, else nothing.
    std::optional<SyncError> fault(bool zoneFetch);

    std::unique_ptr<SyncBackend> m_backend;
    std::atomic<int> m_zoneFetchFailures = 0;
    std::atomic<bool> m_offline = false;
    std::atomic<int> m_failedCalls = 0;
    std::atomic<int> m_sendCalls = 0;
};

} // namespace quillet::test
