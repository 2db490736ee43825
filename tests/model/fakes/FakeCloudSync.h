#pragma once

#include "model/CloudSyncService.h"

#include <QList>

namespace quillet::test {

// Records the calls into cloud sync.
class FakeCloudSync final : public CloudSyncService
{
public:
    void start() override { ++startCalls; }
    void stop() override { ++stopCalls; }
    void queueRecordSave(const QUuid &id) override { savedIDs.append(id); }
    void queueRecordDeletion(const QUuid &id) override { deletedIDs.append(id); }

    int startCalls = 0;
    int stopCalls = 0;
    QList<QUuid> savedIDs;
    QList<QUuid> deletedIDs;
};

} // namespace quillet::test
