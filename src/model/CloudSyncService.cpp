#include "model/CloudSyncService.h"

namespace quillet {

namespace {

class InactiveCloudSync final : public CloudSyncService
{
public:
    void start() override {}
    void stop() override {}
    void queueRecordSave(const QUuid &) override {}
    void queueRecordDeletion(const QUuid &) override {}
};

CloudSyncService *g_shared = nullptr;

CloudSyncService &installed()
{
    static InactiveCloudSync inactive;
    return g_shared ? *g_shared : inactive;
}

// Stores keep the shared service from their construction on, which may come before the sync
// engine installs itself: every call goes to the service installed at the time of the call.
class ForwardingCloudSync final : public CloudSyncService
{
public:
    void start() override { installed().start(); }
    void stop() override { installed().stop(); }
    void queueRecordSave(const QUuid &id) override { installed().queueRecordSave(id); }
    void queueRecordDeletion(const QUuid &id) override { installed().queueRecordDeletion(id); }
    void queueRecordDeletions(const QList<QUuid> &ids) override { installed().queueRecordDeletions(ids); }
    void saveRecordMetadataNow() override { installed().saveRecordMetadataNow(); }
    void fetchChanges() override { installed().fetchChanges(); }
};

ForwardingCloudSync &forwarder()
{
    static ForwardingCloudSync service;
    return service;
}

} // namespace

CloudSyncService &CloudSyncService::shared()
{
    return forwarder();
}

void CloudSyncService::setShared(CloudSyncService *service)
{
    g_shared = service == &forwarder() ? nullptr : service;
}

} // namespace quillet
