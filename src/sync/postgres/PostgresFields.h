#pragma once

#include "sync/SyncRecord.h"

#include <QByteArray>

#include <map>

namespace quillet {

// A record's fields as the database keeps them: JSON bytes in which each value names its type,
// {"string": "…"}, {"int64": "…"} (as text, since JSON numbers lose 64-bit integers) or
// {"date": seconds since 2001-01-01}. Bytes rather than a JSON column, because PostgreSQL's
// text types cannot hold the NUL character that a text may contain.
class PostgresFields final
{
public:
    static QByteArray encode(const std::map<QString, SyncFieldValue> &fields);
    // Anything that another client may have written is left out: a value of another shape, a
    // type this reader does not know, bytes that are not a JSON object.
    static std::map<QString, SyncFieldValue> decode(const QByteArray &data);
};

} // namespace quillet
