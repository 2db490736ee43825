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

} // namespace

CloudSyncService &CloudSyncService::shared()
{
    static InactiveCloudSync inactive;
    return g_shared ? *g_shared : inactive;
}

void CloudSyncService::setShared(CloudSyncService *service)
{
    g_shared = service;
}

} // namespace quillet
