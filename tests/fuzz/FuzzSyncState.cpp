// The sync engine's saved state, read when sync starts. A state that decodes must write back to
// bytes that decode to the same state, or the next start would lose changes not yet sent or
// fetch from the wrong place; and no record may wait with two changes at once.
#include "FuzzCheck.h"

#include "sync/SyncEngineState.h"

#include <cstddef>
#include <cstdint>
#include <set>

using quillet::SyncEngineState;
using quillet::SyncPendingRecordChange;
using quillet::SyncRecordID;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<SyncEngineState> state = SyncEngineState::fromSerialized(bytes);
    if (!state)
        return 0;
    std::set<SyncRecordID> ids;
    for (const SyncPendingRecordChange &change : state->pendingRecordChanges())
        FUZZ_CHECK(ids.insert(change.id).second);
    const QByteArray written = state->serialized();
    const std::optional<SyncEngineState> reread = SyncEngineState::fromSerialized(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->accountIdentity == state->accountIdentity);
    FUZZ_CHECK(reread->databaseToken == state->databaseToken);
    FUZZ_CHECK(reread->zoneTokens == state->zoneTokens);
    FUZZ_CHECK(reread->pendingRecordChanges() == state->pendingRecordChanges());
    FUZZ_CHECK(reread->pendingZoneSaves() == state->pendingZoneSaves());
    FUZZ_CHECK(reread->serialized() == written);
    return 0;
}
