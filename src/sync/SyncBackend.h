#pragma once

#include "sync/SyncError.h"
#include "sync/SyncRecord.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace quillet {

// Where a fetch left off: opaque bytes that only the backend reads. Empty means "from the
// beginning". The engine keeps one for the database and one per zone in its saved state.
using SyncChangeToken = QByteArray;

// A deletion as sent: it goes through only while the server's record still carries the change
// tag the device last saw, so an edit made elsewhere since is not destroyed. An empty tag (the
// device never heard back about the record) deletes whatever version the server holds.
struct SyncRecordDeletion
{
    SyncRecordID id;
    QString changeTag;
};

// What one modifyRecords call did, record by record.
struct SyncModifyResult
{
    struct FailedSave
    {
        SyncRecord record; // as it was sent
        SyncError error;
    };
    struct FailedDeletion
    {
        SyncRecordID id;
        SyncError error;
    };

    std::vector<SyncRecord> savedRecords; // as the server keeps them now, with their new tags
    std::vector<FailedSave> failedSaves;
    std::vector<SyncRecordID> deletedRecordIDs;
    std::vector<FailedDeletion> failedDeletions;
};

struct SyncDatabaseChanges
{
    std::vector<QString> modifiedZones;
    std::vector<QString> deletedZones;
    SyncChangeToken token;
};

struct SyncZoneChanges
{
    std::vector<SyncRecord> modifications;
    std::vector<SyncDeletion> deletions;
    SyncChangeToken token;
    bool moreComing = false;
};

// The server side of sync, as the engine sees it. Every call but the destructor BLOCKS until
// the server answers and is made on the engine's worker thread, one call at a time, never on
// the main thread: a backend over a synchronous client library needs no threads of its own.
// The records belong to the account that the backend talks as (see SyncAccount); a backend
// whose account is signed out answers NotAuthenticated.
//
// A failure of the whole call (the server cannot be reached, the connection broke) comes back
// as the call's error; the engine keeps its changes and tries again later. Failures of single
// records come back per record in SyncModifyResult.
class SyncBackend
{
public:
    SyncBackend() = default;
    SyncBackend(const SyncBackend &) = delete;
    SyncBackend &operator=(const SyncBackend &) = delete;
    virtual ~SyncBackend() = default;

    // Creates the zone when it does not exist; an existing zone and its records stay as they are.
    virtual SyncStatus saveZone(const QString &zoneName) = 0;

    // Saves and deletes records, each on its own (a batch is not a transaction).
    //
    // A save is a compare-and-set on the change tag: a record with an empty tag is created and
    // fails with ServerRecordChanged (carrying the server's record) when a live record of that
    // name exists; a record with a tag replaces the server's record only when the tags match,
    // else ServerRecordChanged with the server's record, and fails with UnknownItem when the
    // server has no live record of that name (never saved, or deleted since). A save into a zone
    // that does not exist fails with ZoneNotFound. A saved record comes back with its new tag.
    //
    // A deletion leaves a tombstone that keeps the record type; deleting a record that is not
    // there (or is already deleted) succeeds, so a deletion can be sent again safely. A deletion
    // with a tag that no longer matches the live record fails with ServerRecordChanged, carrying
    // the server's record, and leaves it as it is.
    virtual SyncResult<SyncModifyResult> modifyRecords(const std::vector<SyncRecord> &saves,
                                                       const std::vector<SyncRecordDeletion> &deletions) = 0;

    // The zones created and deleted since the token, and the token to ask with next time. From
    // an empty token: the zones that exist now, and no deletions (a client starting afresh, or
    // one that has just forgotten everything, must not hear of old deletions again). An unknown
    // or foreign token fails with ChangeTokenExpired.
    virtual SyncResult<SyncDatabaseChanges> fetchDatabaseChanges(const SyncChangeToken &since) = 0;

    // The latest version of every record of the zone changed since the token, and a tombstone for
    // every record deleted since, in the order of the changes; at most about `limit` of them,
    // with moreComing set when there are more. A zone that does not exist fails with
    // ZoneNotFound; a token the server cannot place (another account's, a zone deleted and made
    // again) fails with ChangeTokenExpired.
    virtual SyncResult<SyncZoneChanges> fetchZoneChanges(const QString &zoneName, const SyncChangeToken &since,
                                                         int limit) = 0;

    // Push: from now on, calls the handler (on any thread, as often as the server says so) when
    // something of this account changed on the server, whoever changed it; a null handler stops
    // listening. The engine sets it on its worker thread after it starts and clears it there
    // before it stops. The handler only wakes the engine, which then fetches.
    virtual void setRemoteChangeHandler(std::function<void()> handler) = 0;
};

} // namespace quillet
