#include "sync/postgres/PostgresFailure.h"

#include "platform/core/Strings.h"
#include "sync/postgres/PostgresConnection.h"

namespace quillet {

namespace {

using Kind = SyncError::Kind;

// The server's error codes (SQLSTATE, see "PostgreSQL Error Codes" in its manual) that can meet
// Quillet, by the whole code or by the class it starts with; the longest match counts.
struct Entry
{
    const char *sqlState;
    PostgresFailure::Meaning meaning;
};

constexpr Entry kMeanings[] = {
    // The link to the server broke.
    {"08", {Kind::NetworkFailure, "sync.error.connection_lost"}},
    // The server shuts down or starts up, or ended an idle session.
    {"57P", {Kind::ServiceUnavailable, "sync.error.server_restarting"}},
    {"57P04", {Kind::ServiceUnavailable, "sync.error.database_gone"}},
    {"57P05", {Kind::ServiceUnavailable, "sync.error.connection_lost"}},
    // A statement time-out set on the server, or an administrator cancelled the statement.
    {"57014", {Kind::ServerRejectedRequest, "sync.error.cancelled"}},
    // Disk full, out of memory, too many connections.
    {"53", {Kind::ServiceUnavailable, "sync.error.server_resources"}},
    // Another session changed or held the same rows: it passes.
    {"40001", {Kind::ZoneBusy, "sync.error.busy"}},
    {"40P01", {Kind::ZoneBusy, "sync.error.busy"}},
    {"55P03", {Kind::ZoneBusy, "sync.error.locked"}},
    // The role may not (any more) log in, or use the tables of its schema.
    {"28", {Kind::NotAuthenticated, "sync.error.not_allowed"}},
    {"42501", {Kind::NotAuthenticated, "sync.error.not_allowed"}},
    // The schema or its tables are gone (renamed or dropped by hand), or changed.
    {"3F000", {Kind::ServerRejectedRequest, "sync.error.tables_missing"}},
    {"42P01", {Kind::ServerRejectedRequest, "sync.error.tables_missing"}},
    {"42703", {Kind::ServerRejectedRequest, "sync.error.tables_changed"}},
    {"42804", {Kind::ServerRejectedRequest, "sync.error.tables_changed"}},
    // A server before PostgreSQL 13 has no gen_random_uuid().
    {"42883", {Kind::ServerRejectedRequest, "sync.error.server_too_old"}},
    // A standby, or a database set to read only.
    {"25006", {Kind::ServerRejectedRequest, "sync.error.read_only"}},
    // A fault of the server itself.
    {"58", {Kind::ServerRejectedRequest, "sync.error.server_fault"}},
    {"XX", {Kind::ServerRejectedRequest, "sync.error.server_fault"}},
};

SyncError makeError(Kind kind, const QString &message, const QString &detail)
{
    SyncError error;
    error.kind = kind;
    error.message = message;
    error.detail = detail;
    return error;
}

} // namespace

PostgresFailure::Meaning PostgresFailure::meaning(const QByteArray &sqlState)
{
    const Entry *best = nullptr;
    for (const Entry &entry : kMeanings) {
        const QByteArrayView code(entry.sqlState);
        if (sqlState.startsWith(code) && (!best || code.size() > QByteArrayView(best->sqlState).size()))
            best = &entry;
    }
    return best ? best->meaning : Meaning{Kind::ServerRejectedRequest, nullptr};
}

SyncError PostgresFailure::ofStatement(const PostgresResult &result, bool connectionBroken)
{
    switch (result.ending()) {
    case PostgresResult::Ending::Stopped:
        return makeError(Kind::OperationCancelled, Strings::text("sync.error.stopping"), result.failure());
    case PostgresResult::Ending::TimedOut:
        return makeError(Kind::NetworkFailure, Strings::text("sync.error.no_answer"), result.failure());
    case PostgresResult::Ending::Refused:
        return of(Kind::ServerRejectedRequest, result.failure());
    case PostgresResult::Ending::Answered:
        break;
    }
    const QByteArray sqlState = result.sqlState();
    if (connectionBroken || sqlState.startsWith("08"))
        return makeError(Kind::NetworkFailure, Strings::text("sync.error.connection_lost"), result.failure());
    const Meaning found = meaning(sqlState);
    const QString sentence =
        found.sentenceKey ? Strings::text(found.sentenceKey)
                          : Strings::format("sync.error.refused", sqlState.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(sqlState));
    return makeError(found.kind, sentence, result.failure());
}

SyncError PostgresFailure::ofConnection(const QString &reason, bool stopped)
{
    if (stopped)
        return makeError(Kind::OperationCancelled, Strings::text("sync.error.stopping"), reason);
    return makeError(Kind::NetworkUnavailable, Strings::text("sync.error.cannot_connect"), reason);
}

SyncError PostgresFailure::of(SyncError::Kind kind, const QString &sentence, const QString &detail)
{
    return makeError(kind, sentence, detail);
}

} // namespace quillet
