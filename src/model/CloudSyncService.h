#pragma once

#include <QList>
#include <QUuid>

namespace quillet {

// What the stores and the application ask of cloud sync: switching it on and off, queuing
// changes of scratch tabs and clipboard entries, fetching changes and saving its metadata. The
// sync engine installs itself as the shared service; until then, and in tests that do not
// replace it, the service does nothing.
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
    // The deletions of many items at once (a clipboard history trimmed to its limit): the same
    // as queueRecordDeletion for each, in order.
    virtual void queueRecordDeletions(const QList<QUuid> &ids)
    {
        for (const QUuid &id : ids)
            queueRecordDeletion(id);
    }
    // Writes the records' sync metadata at once, when the application ends.
    virtual void saveRecordMetadataNow() {}
    // Asks the server for changes now, when the application becomes active.
    virtual void fetchChanges() {}

    // Forwards every call to the service installed at the time of the call, so a reference
    // taken before the sync engine installs itself reaches the engine afterwards.
    static CloudSyncService &shared();
    // The caller keeps ownership; nullptr restores the service that does nothing.
    static void setShared(CloudSyncService *service);
};

} // namespace quillet
