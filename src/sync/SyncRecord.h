#pragma once

#include "platform/core/Timestamp.h"

#include <QHashFunctions>
#include <QString>

#include <map>
#include <variant>

namespace quillet {

// The value of one field of a record: text, a 64-bit integer or a date. Records from the server
// are untrusted: a field may hold another type than the reader expects, so readers check.
using SyncFieldValue = std::variant<QString, qint64, Timestamp>;

// Names a record: its zone and its name. The owner is the account the backend talks as.
struct SyncRecordID
{
    QString zoneName;
    QString recordName;

    bool operator==(const SyncRecordID &) const = default;
    bool operator<(const SyncRecordID &other) const
    {
        return zoneName != other.zoneName ? zoneName < other.zoneName : recordName < other.recordName;
    }
};

inline size_t qHash(const SyncRecordID &id, size_t seed = 0) noexcept
{
    return qHashMulti(seed, id.zoneName, id.recordName);
}

// One record as it travels between the engine and the server.
struct SyncRecord
{
    SyncRecordID id;
    QString recordType;
    // The server's version of the record this one was based on; empty for a record the server
    // has never returned. Saving compares it with the server's current tag.
    QString changeTag;
    std::map<QString, SyncFieldValue> fields;

    const QString *string(const QString &key) const { return value<QString>(key); }
    const qint64 *integer(const QString &key) const { return value<qint64>(key); }
    const Timestamp *date(const QString &key) const { return value<Timestamp>(key); }

    bool operator==(const SyncRecord &) const = default;

private:
    // The field's value when it is there and of that type, else nullptr.
    template <typename T>
    const T *value(const QString &key) const
    {
        const auto it = fields.find(key);
        return it == fields.end() ? nullptr : std::get_if<T>(&it->second);
    }
};

// A record deleted on the server: the tombstone keeps the record type.
struct SyncDeletion
{
    SyncRecordID id;
    QString recordType;

    bool operator==(const SyncDeletion &) const = default;
};

} // namespace quillet
