#pragma once

#include "sync/SyncEvent.h"

namespace quillet {

class SyncEngine;

// The engine's owner: it receives the engine's events and builds the records to send. Both
// calls come on the main thread, where the stores live, one at a time.
class SyncEngineDelegate
{
public:
    SyncEngineDelegate() = default;
    SyncEngineDelegate(const SyncEngineDelegate &) = delete;
    SyncEngineDelegate &operator=(const SyncEngineDelegate &) = delete;
    virtual ~SyncEngineDelegate() = default;

    virtual void handleEvent(const SyncEvent &event, SyncEngine &engine) = 0;

    // The records for pending saves, built at send time from the values of that moment. A
    // pending save with no record in the answer is dropped from the queue without being sent.
    virtual std::vector<SyncRecord> nextRecordZoneChangeBatch(const std::vector<SyncRecordID> &pendingSaves,
                                                              SyncEngine &engine) = 0;

    // The change tag of the version the device last saw of a record whose deletion is sent: the
    // server then deletes only that version. Empty deletes whatever version the server holds.
    virtual QString changeTagForDeletion(const SyncRecordID &id)
    {
        Q_UNUSED(id);
        return {};
    }
};

} // namespace quillet
