#pragma once

#include "sync/InMemorySyncServer.h"
#include "sync/InMemorySyncAccount.h"
#include "sync/SyncBackend.h"

#include <QMutex>

#include <deque>
#include <memory>

namespace quillet {

// One device's connection to an InMemorySyncServer, as the account's owner. Tests make calls
// fail (whole calls or single records), watch the calls and hold them up where they start.
class InMemorySyncBackend final : public SyncBackend
{
public:
    enum class Call { SaveZone, ModifyRecords, FetchDatabaseChanges, FetchZoneChanges };

    InMemorySyncBackend(InMemorySyncServer &server, InMemorySyncAccount &account);
    ~InMemorySyncBackend() override;

    SyncStatus saveZone(const QString &zoneName) override;
    SyncResult<SyncModifyResult> modifyRecords(const std::vector<SyncRecord> &saves,
                                               const std::vector<SyncRecordDeletion> &deletions) override;
    SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const SyncChangeToken &since) override;
    SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since,
                                                 int limit) override;
    void setRemoteChangeHandler(std::function<void()> handler) override;

    // The next `times` calls of that kind fail as a whole with the error, before reaching the server.
    void failNext(Call call, const SyncError &error, int times = 1);
    // The next save of the record of that name fails with the error; the others of the batch go on.
    void failNextSave(const QString &recordName, const SyncError &error);
    // Runs on the worker thread at the start of every call, before any injected failure.
    void setCallHook(std::function<void(Call)> hook);
    int callCount(Call call) const;
    bool isListening() const;

private:
    // The owner to act as, or the error that ends the call first.
    SyncResult<QString> begin(Call call);

    // What a push needs; shared with the server's listener, which may still run for a moment
    // after this backend is gone.
    struct Push
    {
        QMutex mutex;
        std::function<void()> handler;
        InMemorySyncAccount *account = nullptr;
    };

    InMemorySyncServer &m_server;
    InMemorySyncAccount &m_account;
    std::shared_ptr<Push> m_push = std::make_shared<Push>();
    mutable QMutex m_mutex;
    std::map<Call, std::deque<SyncError>> m_failures;
    std::map<QString, SyncError> m_recordFailures;
    std::map<Call, int> m_callCounts;
    std::function<void(Call)> m_hook;
    int m_listener = 0;
};

} // namespace quillet
