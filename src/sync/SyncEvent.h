#pragma once

#include "sync/SyncBackend.h"
#include "sync/SyncEngineState.h"

#include <memory>
#include <variant>

namespace quillet {

// What the engine tells its delegate, on the main thread, one event at a time.
namespace SyncEvents {

// The engine's state changed: the delegate stores the serialization and hands it back at the
// next start. The state is encoded where the delegate writes it, on any thread.
struct StateUpdate
{
    std::shared_ptr<const SyncEngineState::Snapshot> state;
};

struct AccountChange
{
    enum class Type { SignIn, SignOut, SwitchAccounts };
    Type type = Type::SignIn;
    QString previousIdentity;
    QString currentIdentity;
};

struct FetchedDatabaseChanges
{
    std::vector<QString> modifiedZones;
    std::vector<QString> deletedZones;
};

// The server could not place the database token the device last synced with: it no longer holds
// the state the device knew (its data was made anew, or put back from elsewhere). The engine has
// forgotten its tokens and fetches everything there is; what the device holds may be all that is
// left of the data, so the delegate sends it again.
struct ServerStateLost {};

struct FetchedRecordZoneChanges
{
    std::vector<SyncRecord> modifications;
    std::vector<SyncDeletion> deletions;
};

struct SentDatabaseChanges
{
    std::vector<QString> savedZones;
    std::vector<std::pair<QString, SyncError>> failedZoneSaves;
};

struct SentRecordZoneChanges
{
    std::vector<SyncRecord> savedRecords;
    std::vector<SyncModifyResult::FailedSave> failedRecordSaves;
    std::vector<SyncRecordID> deletedRecordIDs;
    std::vector<SyncModifyResult::FailedDeletion> failedRecordDeletions;
};

struct WillFetchChanges {};
struct DidFetchChanges {};
struct WillSendChanges {};
struct DidSendChanges {};

} // namespace SyncEvents

using SyncEvent = std::variant<SyncEvents::StateUpdate, SyncEvents::AccountChange, SyncEvents::FetchedDatabaseChanges,
                               SyncEvents::ServerStateLost, SyncEvents::FetchedRecordZoneChanges,
                               SyncEvents::SentDatabaseChanges, SyncEvents::SentRecordZoneChanges,
                               SyncEvents::WillFetchChanges, SyncEvents::DidFetchChanges, SyncEvents::WillSendChanges,
                               SyncEvents::DidSendChanges>;

} // namespace quillet
