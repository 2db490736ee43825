// The stored change tags and types of the records, read when sync starts. What decodes must save
// and load unchanged, or a record would be sent with a tag the server never gave it.
#include "FuzzCheck.h"

#include "sync/CloudSyncEngine.h"

#include <cstddef>
#include <cstdint>

using quillet::CloudSyncEngine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const QHash<QString, QByteArray> metadata = CloudSyncEngine::decodeRecordMetadata(bytes);
    const QHash<QString, QByteArray> reread =
        CloudSyncEngine::decodeRecordMetadata(CloudSyncEngine::encodeRecordMetadata(metadata));
    FUZZ_CHECK(reread == metadata);
    return 0;
}
