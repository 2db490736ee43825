// A record's fields as the database hands them over, written by any client of the account.
// Whatever decodes must encode and decode to the same fields, or a record would change on its
// way through this device; a date that is not a finite number must never come out.
#include "FuzzCheck.h"

#include "sync/postgres/PostgresFields.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

using quillet::PostgresFields;
using quillet::SyncFieldValue;
using quillet::Timestamp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::map<QString, SyncFieldValue> fields = PostgresFields::decode(bytes);
    for (const auto &[key, value] : fields) {
        if (const auto *date = std::get_if<Timestamp>(&value))
            FUZZ_CHECK(std::isfinite(date->secondsSinceReferenceDate()));
    }
    FUZZ_CHECK(PostgresFields::decode(PostgresFields::encode(fields)) == fields);
    return 0;
}
