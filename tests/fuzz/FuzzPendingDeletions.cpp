// The deletions not yet confirmed by the server, read when sync starts. Each name read becomes a
// deletion sent to the server, so only record names may come out, each once, and what comes out
// must save and load unchanged.
#include "FuzzCheck.h"

#include "sync/CloudSyncEngine.h"

#include <cstddef>
#include <cstdint>

using quillet::CloudSyncEngine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList names = CloudSyncEngine::decodePendingDeletions(bytes);
    for (const QString &name : names) {
        const std::optional<QUuid> id = CloudSyncEngine::uuidFromRecordName(name);
        FUZZ_CHECK(id.has_value());
        FUZZ_CHECK(CloudSyncEngine::recordName(*id) == name);
        FUZZ_CHECK(names.count(name) == 1);
    }
    FUZZ_CHECK(CloudSyncEngine::decodePendingDeletions(CloudSyncEngine::encodePendingDeletions(names)) == names);
    return 0;
}
