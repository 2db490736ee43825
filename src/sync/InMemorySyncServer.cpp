/*
 * Keeps zones and records for each owner in memory and answers what changed after a given token.
 * One counter, m_sequence, numbers zone creations and deletions, record saves and record deletions
 * across all owners, so a token only needs the last number seen. A deleted record stays as a
 * marked entry, so that later fetches can report it. addZone() and store() expect m_mutex to be
 * held, while notify() takes it itself and must be called after it is released.
 */
#include "sync/InMemorySyncServer.h"

#include <QMutexLocker>

#include <algorithm>

namespace quillet {

namespace {

SyncError error(SyncError::Kind kind, const QString &message)
{
    SyncError result;
    result.kind = kind;
    result.message = message;
    return result;
}

SyncError tokenExpired()
{
    return error(SyncError::Kind::ChangeTokenExpired, QStringLiteral("The change token is not known to the server."));
}

// Tokens: "d:<sequence>" for the database, "z:<incarnation>:<sequence>" for a zone, so a zone
// deleted and made again does not accept the tokens of its former self.
std::optional<quint64> databaseSequence(const SyncChangeToken &token)
{
    // No token reads as 0, which fetchDatabaseChanges() takes as the beginning.
    if (token.isEmpty())
        return 0;
    if (!token.startsWith("d:"))
        return std::nullopt;
    bool ok = false;
    // "d:12" gives 12, while "d:" and "d:x" give nothing, which the caller answers with an expired
    // token.
    const quint64 value = token.mid(2).toULongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<std::pair<quint64, quint64>> zonePosition(const SyncChangeToken &token)
{
    // "z:3:9" gives 3 and 9. An empty token fails here, so fetchZoneChanges() handles it before
    // calling.
    const QList<QByteArray> parts = token.split(':');
    if (parts.size() != 3 || parts.at(0) != "z")
        return std::nullopt;
    bool incarnationOK = false;
    bool sequenceOK = false;
    const quint64 incarnation = parts.at(1).toULongLong(&incarnationOK);
    const quint64 sequence = parts.at(2).toULongLong(&sequenceOK);
    if (!incarnationOK || !sequenceOK)
        return std::nullopt;
    return std::pair(incarnation, sequence);
}

} // namespace

SyncStatus InMemorySyncServer::saveZone(const QString &owner, const QString &zoneName)
{
    {
        QMutexLocker lock(&m_mutex);
        Owner &data = m_owners[owner];
        // A zone that exists keeps its records and its incarnation, and nobody is notified.
        if (data.zones.contains(zoneName))
            return SyncDone{};
        addZone(data, zoneName);
    }
    notify(owner);
    return SyncDone{};
}

// Would replace a zone of the same name with an empty one, so both callers check that there is
// none.
void InMemorySyncServer::addZone(Owner &owner, const QString &zoneName)
{
    Zone zone;
    // The creation number doubles as the incarnation, so no two zones share one. A zone made at 3,
    // deleted at 8 and made again at 9 has incarnation 9 and refuses "z:3:7".
    zone.incarnation = ++m_sequence;
    owner.zones[zoneName] = zone;
    owner.zoneEvents.push_back({m_sequence, zoneName, false});
}

InMemorySyncServer::StoredRecord &InMemorySyncServer::store(Zone &zone, const SyncRecord &record)
{
    // Makes the entry if there is none; a deleted record's entry is used again and comes back to
    // life.
    StoredRecord &stored = zone.records[record.id.recordName];
    stored.record = record;
    stored.deleted = false;
    stored.sequence = ++m_sequence;
    // Each save gives a new tag in place of the one the caller sent: sequence 12 gives "t12".
    stored.record.changeTag = QStringLiteral("t%1").arg(stored.sequence);
    return stored;
}

SyncResult<SyncModifyResult> InMemorySyncServer::modifyRecords(const QString &owner,
                                                               const std::vector<SyncRecord> &saves,
                                                               const std::vector<SyncRecordDeletion> &deletions)
{
    SyncModifyResult result;
    bool changed = false;
    {
        QMutexLocker lock(&m_mutex);
        Owner &data = m_owners[owner];
        // Records are judged one by one, and a refused one does not undo or stop the others. A
        // second save of the same record in one batch is checked against the tag that the first
        // has just received.
        for (const SyncRecord &record : saves) {
            const auto zone = data.zones.find(record.id.zoneName);
            if (zone == data.zones.end()) {
                result.failedSaves.push_back(
                    {record, error(SyncError::Kind::ZoneNotFound, QStringLiteral("The zone does not exist."))});
                continue;
            }
            const auto existing = zone->second.records.find(record.id.recordName);
            // False both for a record that was never saved and for one marked deleted.
            const bool live = existing != zone->second.records.end() && !existing->second.deleted;
            // An empty tag means the caller believes the record is new, so a live one is a
            // conflict. With a tag, it must be the live record's: against "t8", a save with "t5"
            // is refused and one with "t8" goes through.
            if (record.changeTag.isEmpty() ? live : live && existing->second.record.changeTag != record.changeTag) {
                SyncError conflict = error(SyncError::Kind::ServerRecordChanged,
                                           QStringLiteral("The record was changed on the server."));
                conflict.serverRecord = existing->second.record;
                result.failedSaves.push_back({record, conflict});
                continue;
            }
            // The caller knew a record that is gone. Without a tag, the same save would have
            // created it.
            if (!record.changeTag.isEmpty() && !live) {
                result.failedSaves.push_back(
                    {record, error(SyncError::Kind::UnknownItem, QStringLiteral("The record is not on the server."))});
                continue;
            }
            // The returned copy carries the new tag, which the next save of this record must
            // bring.
            result.savedRecords.push_back(store(zone->second, record).record);
            changed = true;
        }
        for (const SyncRecordDeletion &deletion : deletions) {
            const SyncRecordID &id = deletion.id;
            const auto zone = data.zones.find(id.zoneName);
            if (zone != data.zones.end()) {
                const auto existing = zone->second.records.find(id.recordName);
                if (existing != zone->second.records.end() && !existing->second.deleted) {
                    // Without a tag the deletion goes ahead whatever version the server holds.
                    if (!deletion.changeTag.isEmpty() && existing->second.record.changeTag != deletion.changeTag) {
                        SyncError conflict = error(SyncError::Kind::ServerRecordChanged,
                                                   QStringLiteral("The record was changed on the server."));
                        conflict.serverRecord = existing->second.record;
                        result.failedDeletions.push_back({id, conflict});
                        continue;
                    }
                    existing->second.deleted = true;
                    // The new number puts the deletion after older tokens, so their next fetch
                    // reports it. The id and the type stay for that report; only the fields go.
                    existing->second.sequence = ++m_sequence;
                    existing->second.record.fields.clear();
                    changed = true;
                }
            }
            // Also reached when the zone or the record is missing or already deleted, so repeating
            // a deletion succeeds, without a notification of its own.
            result.deletedRecordIDs.push_back(id);
        }
    }
    if (changed)
        notify(owner);
    return result;
}

SyncResult<SyncDatabaseChanges> InMemorySyncServer::fetchDatabaseChanges(const QString &owner,
                                                                         const SyncChangeToken &since)
{
    const std::optional<quint64> from = databaseSequence(since);
    if (!from)
        return tokenExpired();
    QMutexLocker lock(&m_mutex);
    SyncDatabaseChanges changes;
    // Starts at the caller's position, so with nothing new "d:7" is answered with "d:7" again.
    quint64 last = *from;
    const auto data = m_owners.find(owner);
    if (data != m_owners.end() && *from == 0) {
        // From the beginning: the zones there are now; what was deleted before is nobody's news.
        for (const auto &[zoneName, zone] : data->second.zones)
            changes.modifiedZones.push_back(zoneName);
        if (!data->second.zoneEvents.empty())
            last = data->second.zoneEvents.back().sequence;
    } else if (data != m_owners.end()) {
        for (const ZoneEvent &event : data->second.zoneEvents) {
            if (event.sequence <= *from)
                continue;
            auto &list = event.deleted ? changes.deletedZones : changes.modifiedZones;
            auto &other = event.deleted ? changes.modifiedZones : changes.deletedZones;
            // Only a zone's latest event counts, so it ends up in one list. For a caller at 4, a
            // zone deleted at 8 and made again at 9 is listed as modified only; that it is a new
            // zone shows when its old zone token is refused.
            std::erase(other, event.zoneName);
            if (std::find(list.begin(), list.end(), event.zoneName) == list.end())
                list.push_back(event.zoneName);
            last = event.sequence;
        }
    }
    changes.token = "d:" + QByteArray::number(last);
    return changes;
}

SyncResult<SyncZoneChanges> InMemorySyncServer::fetchZoneChanges(const QString &owner, const QString &zoneName,
                                                                 const SyncChangeToken &since, int limit)
{
    QMutexLocker lock(&m_mutex);
    const auto data = m_owners.find(owner);
    const Zone *zone = nullptr;
    if (data != m_owners.end()) {
        const auto found = data->second.zones.find(zoneName);
        if (found != data->second.zones.end())
            zone = &found->second;
    }
    if (!zone)
        return error(SyncError::Kind::ZoneNotFound, QStringLiteral("The zone does not exist."));
    quint64 from = 0;
    if (!since.isEmpty()) {
        const auto position = zonePosition(since);
        // An unreadable token and one from an earlier incarnation get the same answer; a fetch
        // without a token works for any incarnation.
        if (!position || position->first != zone->incarnation)
            return tokenExpired();
        from = position->second;
    }

    // Pointers into the zone's own records, valid because the lock is held until the return.
    std::vector<const StoredRecord *> changed;
    for (const auto &[name, stored] : zone->records) {
        if (stored.sequence > from)
            changed.push_back(&stored);
    }
    // A token marks a point in the sequence, so a page must hold the lowest numbers. In another
    // order, a page cut by the limit could move the token past records it left out.
    std::sort(changed.begin(), changed.end(),
              [](const StoredRecord *a, const StoredRecord *b) { return a->sequence < b->sequence; });

    SyncZoneChanges changes;
    // A zone made at 3 and still without records answers "z:3:3". Taking the larger number keeps a
    // caller who is further on from going back.
    quint64 last = std::max(from, zone->incarnation);
    // A limit of 0 or less counts as 1, so a page moves forward whenever there are changes.
    const std::size_t count = std::min(changed.size(), static_cast<std::size_t>(std::max(limit, 1)));
    for (std::size_t i = 0; i < count; ++i) {
        const StoredRecord &stored = *changed[i];
        if (stored.deleted)
            changes.deletions.push_back({stored.record.id, stored.record.recordType});
        else
            changes.modifications.push_back(stored.record);
        last = stored.sequence;
    }
    // With changes at 5, 6 and 9 and a limit of 2, this page ends at 6 with more coming, and the
    // next one brings 9. A record changed between the pages moves to the end with its new number.
    changes.moreComing = count < changed.size();
    changes.token = "z:" + QByteArray::number(zone->incarnation) + ':' + QByteArray::number(last);
    return changes;
}

int InMemorySyncServer::addListener(std::function<void(const QString &)> listener)
{
    QMutexLocker lock(&m_mutex);
    const int id = m_nextListener++;
    m_listeners[id] = std::move(listener);
    return id;
}

// A notify() already running works on copies, so the listener may still be called once after this
// returns.
void InMemorySyncServer::removeListener(int id)
{
    QMutexLocker lock(&m_mutex);
    m_listeners.erase(id);
}

void InMemorySyncServer::notify(const QString &owner)
{
    // Copied so that listeners run without the lock and may fetch, or add and remove listeners.
    // They are called for changes of any owner and must compare the owner themselves.
    std::vector<std::function<void(const QString &)>> listeners;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &[id, listener] : m_listeners)
            listeners.push_back(listener);
    }
    for (const auto &listener : listeners)
        listener(owner);
}

std::optional<SyncRecord> InMemorySyncServer::record(const QString &owner, const SyncRecordID &id) const
{
    QMutexLocker lock(&m_mutex);
    const auto data = m_owners.find(owner);
    if (data == m_owners.end())
        return std::nullopt;
    const auto zone = data->second.zones.find(id.zoneName);
    if (zone == data->second.zones.end())
        return std::nullopt;
    const auto found = zone->second.records.find(id.recordName);
    // A deleted record is still in the map, so it has to be ruled out here.
    if (found == zone->second.records.end() || found->second.deleted)
        return std::nullopt;
    return found->second.record;
}

std::vector<SyncRecord> InMemorySyncServer::records(const QString &owner, const QString &zoneName) const
{
    QMutexLocker lock(&m_mutex);
    std::vector<SyncRecord> result;
    const auto data = m_owners.find(owner);
    if (data == m_owners.end())
        return result;
    const auto zone = data->second.zones.find(zoneName);
    if (zone == data->second.zones.end())
        return result;
    for (const auto &[name, stored] : zone->second.records) {
        if (!stored.deleted)
            result.push_back(stored.record);
    }
    return result;
}

bool InMemorySyncServer::hasZone(const QString &owner, const QString &zoneName) const
{
    QMutexLocker lock(&m_mutex);
    const auto data = m_owners.find(owner);
    return data != m_owners.end() && data->second.zones.contains(zoneName);
}

void InMemorySyncServer::deleteZone(const QString &owner, const QString &zoneName)
{
    {
        QMutexLocker lock(&m_mutex);
        Owner &data = m_owners[owner];
        // The records go with the zone and are not reported one by one; the zone event alone tells
        // of it. If there was no zone, there is no event and no notification.
        if (!data.zones.erase(zoneName))
            return;
        data.zoneEvents.push_back({++m_sequence, zoneName, true});
    }
    notify(owner);
}

// Skips the tag checks of modifyRecords(): the record replaces whatever is there, its zone is made
// if missing, and it gets a new tag like any save.
void InMemorySyncServer::putRawRecord(const QString &owner, SyncRecord record)
{
    {
        QMutexLocker lock(&m_mutex);
        Owner &data = m_owners[owner];
        if (!data.zones.contains(record.id.zoneName))
            addZone(data, record.id.zoneName);
        store(data.zones[record.id.zoneName], record);
    }
    notify(owner);
}

} // namespace quillet
