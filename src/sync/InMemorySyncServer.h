#pragma once

#include "sync/SyncBackend.h"

#include <QMutex>

#include <map>
#include <optional>

namespace quillet {

// A sync server in memory, shared by the backends of several "devices" in one process: records
// per owner and zone with change tags and sequence numbers, tombstones that keep the record
// type, and a push to every listener after each change. Thread-safe: backends call it from
// their engines' worker threads while a test looks at it from the main thread.
class InMemorySyncServer final
{
public:
    InMemorySyncServer() = default;
    InMemorySyncServer(const InMemorySyncServer &) = delete;
    InMemorySyncServer &operator=(const InMemorySyncServer &) = delete;

    // The operations of SyncBackend, for one owner.
    SyncStatus saveZone(const QString &owner, const QString &zoneName);
    SyncResult<SyncModifyResult> modifyRecords(const QString &owner, const std::vector<SyncRecord> &saves,
                                               const std::vector<SyncRecordDeletion> &deletions);
    SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const QString &owner, const SyncChangeToken &since);
    SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &owner, const QString &zoneName,
                                                 const SyncChangeToken &since, int limit);

    // The listener is called, outside the server's lock, with the owner whose data changed.
    int addListener(std::function<void(const QString &owner)> listener);
    void removeListener(int id);

    // For tests: what the server holds, and changes made as another client would make them.
    std::optional<SyncRecord> record(const QString &owner, const SyncRecordID &id) const;
    std::vector<SyncRecord> records(const QString &owner, const QString &zoneName) const;
    bool hasZone(const QString &owner, const QString &zoneName) const;
    // Deletes the zone with its records; fetching its changes then fails with ZoneNotFound.
    void deleteZone(const QString &owner, const QString &zoneName);
    // Stores the record as given, without any check: a hostile or broken client's write. Creates
    // the zone when needed; the change tag is set by the server.
    void putRawRecord(const QString &owner, SyncRecord record);

private:
    struct StoredRecord
    {
        SyncRecord record;
        bool deleted = false;
        quint64 sequence = 0;
    };
    struct Zone
    {
        quint64 incarnation = 0;
        std::map<QString, StoredRecord> records;
    };
    struct ZoneEvent
    {
        quint64 sequence = 0;
        QString zoneName;
        bool deleted = false;
    };
    struct Owner
    {
        std::map<QString, Zone> zones;
        std::vector<ZoneEvent> zoneEvents;
    };

    void notify(const QString &owner);
    StoredRecord &store(Zone &zone, const SyncRecord &record);
    void addZone(Owner &owner, const QString &zoneName);

    mutable QMutex m_mutex;
    std::map<QString, Owner> m_owners;
    quint64 m_sequence = 0;
    int m_nextListener = 1;
    std::map<int, std::function<void(const QString &)>> m_listeners;
};

} // namespace quillet
