#pragma once

#include <QUuid>

namespace quillet {

// What the stores ask of cloud sync: switching it on and off and queuing changes of scratch
// tabs and clipboard entries. The sync engine installs itself as the shared service; until
// then, and in tests that do not replace it, the service does nothing.
class CloudSyncService
{
public:
    CloudSyncService() = default;
    CloudSyncService(const CloudSyncService &) = delete;
    CloudSyncService &operator=(const CloudSyncService &) = delete;
    virtual ~CloudSyncService() = default;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void queueRecordSave(const QUuid &id) = 0;
    virtual void queueRecordDeletion(const QUuid &id) = 0;

    // Forwards every call to the service installed at the time of the call, so a reference
    // taken before the sync engine installs itself reaches the engine afterwards.
    static CloudSyncService &shared();
    // The caller keeps ownership; nullptr restores the service that does nothing.
    static void setShared(CloudSyncService *service);
};

} // namespace quillet
