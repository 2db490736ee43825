// The deletions not yet confirmed by the server, read when sync starts. Each name read becomes a
// deletion sent to the server, so only record names may come out, each once, and what comes out
// must save and load unchanged.
#include "FuzzCheck.h"

#include "sync/CloudDeletionJournal.h"
#include "sync/CloudSyncEngine.h"

#include <cstddef>
#include <cstdint>
#include <set>

using quillet::CloudDeletionJournal;
using quillet::CloudSyncEngine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const CloudDeletionJournal journal = CloudDeletionJournal::decode(bytes);
    std::set<QString> seen;
    for (const CloudDeletionJournal::Deletion &deletion : journal.deletions()) {
        const std::optional<QUuid> id = CloudSyncEngine::uuidFromRecordName(deletion.name);
        FUZZ_CHECK(id.has_value());
        FUZZ_CHECK(CloudSyncEngine::recordName(*id) == deletion.name);
        FUZZ_CHECK(seen.insert(deletion.name).second);
        FUZZ_CHECK(deletion.changeTag.size() <= CloudSyncEngine::kMaxChangeTagLength);
    }
    FUZZ_CHECK(journal.size() <= CloudDeletionJournal::kMaxDeletions);
    for (auto it = journal.knownRecords().begin(); it != journal.knownRecords().end(); ++it)
        FUZZ_CHECK(CloudSyncEngine::uuidFromRecordName(it.key()).has_value());
    FUZZ_CHECK(CloudDeletionJournal::decode(journal.encode()) == journal);
    return 0;
}
