// A record fetched from the server, turned into a tab or a clipboard entry. The input is the
// record name, a line break, and the fields as the database keeps them. Only records named after
// their item, with finite dates no more than a day ahead and texts within the limits, may reach the stores, and reading
// must not depend on the way the fields travelled.
#include "FuzzCheck.h"

#include "sync/CloudSyncEngine.h"
#include "sync/postgres/PostgresFields.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using quillet::CloudClipboardRecord;
using quillet::CloudSyncEngine;
using quillet::CloudTabRecord;
using quillet::PostgresFields;
using quillet::SyncRecord;

namespace {

// The device's clock while the record is read.
constexpr quillet::Timestamp kNow(800000000.0);

bool checkedDate(quillet::Timestamp date)
{
    return std::isfinite(date.secondsSinceReferenceDate())
           && date <= kNow.addingSeconds(CloudSyncEngine::kMaxDateAhead.count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineEnd = bytes.indexOf('\n');
    if (lineEnd < 0)
        return 0;
    SyncRecord record;
    record.id = {CloudSyncEngine::zoneID(), QString::fromUtf8(bytes.left(lineEnd))};
    record.fields = PostgresFields::decode(bytes.mid(lineEnd + 1));

    SyncRecord travelled = record;
    travelled.fields = PostgresFields::decode(PostgresFields::encode(record.fields));

    const std::optional<CloudTabRecord> tab = CloudSyncEngine::readTabRecord(record, kNow);
    if (tab) {
        FUZZ_CHECK(CloudSyncEngine::recordName(tab->id) == record.id.recordName);
        FUZZ_CHECK(tab->name.size() <= CloudSyncEngine::kMaxNameLength);
        FUZZ_CHECK(tab->content.size() <= CloudSyncEngine::kMaxTextLength);
        FUZZ_CHECK(tab->language.size() <= CloudSyncEngine::kMaxLanguageLength);
        FUZZ_CHECK(checkedDate(tab->lastModified));
    }
    FUZZ_CHECK(CloudSyncEngine::readTabRecord(travelled, kNow) == tab);

    const std::optional<CloudClipboardRecord> entry = CloudSyncEngine::readClipboardRecord(record, kNow);
    if (entry) {
        FUZZ_CHECK(CloudSyncEngine::recordName(entry->id) == record.id.recordName);
        FUZZ_CHECK(entry->text.size() <= CloudSyncEngine::kMaxTextLength);
        FUZZ_CHECK(checkedDate(entry->timestamp));
    }
    FUZZ_CHECK(CloudSyncEngine::readClipboardRecord(travelled, kNow) == entry);
    return 0;
}
